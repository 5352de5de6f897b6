# One static library per folder tree: every .cpp below the folders in DIRS, and every file in
# FILES, is part of it, except
#  - unit tests (*_test.cpp), built into one test binary per library, and
#  - test helpers (files under a testing/ folder), built into the library `<name>_testing`,
#    which the test binaries of this library and of the libraries above it link.
# Platform files are chosen by suffix: *_linux.cpp is built here, *_macos.cpp never is.
# With OWN_TEST_MAIN the test binary takes its main() from its test helpers (qel_common's,
# which resets process-wide state after every test) instead of GoogleTest's.
#
# Walls between layers: with VIEW the library's include path is not the repository root but a
# folder of the build tree that mirrors the repository paths of its own sources only (links to
# each folder of DIRS and each file of FILES). A library then sees its own headers and those of
# the libraries it links, written from the repository root as everywhere; including a header of
# a library above fails with "No such file or directory". Without VIEW the repository root is
# the include path, which only a library that no other library links may have (libtessavar).
#
# A library split into layers: each layer is a qel_library with PART_OF <whole>, which keeps
# its tests and test helpers for the whole; then qel_library(<whole> PARTS <layers...>) makes
# <whole> (linking every layer), one <whole>_testing and one <whole>_tests for all of them;
# its DIRS hold test helpers shared by all the layers' tests. A .cpp below the folder of the
# whole that is in none of its layers nor its DIRS fails the configure.
function(qel_library name)
  cmake_parse_arguments(ARG "OWN_TEST_MAIN;VIEW" "PART_OF" "DIRS;FILES;DEPS;TEST_DEPS;PARTS"
                        ${ARGN})
  if(ARG_PARTS)
    _qel_whole_library(${name})
    return()
  endif()

  set(found)
  foreach(dir IN LISTS ARG_DIRS)
    file(GLOB_RECURSE in_dir CONFIGURE_DEPENDS "${dir}/*.cpp")
    list(APPEND found ${in_dir})
  endforeach()
  foreach(file IN LISTS ARG_FILES)
    if(file MATCHES "\\.cpp$")
      list(APPEND found "${file}")
    endif()
  endforeach()
  set(sources)
  set(tests)
  set(helpers)
  foreach(file IN LISTS found)
    if(file MATCHES "_test\\.cpp$")
      list(APPEND tests "${file}")
    elseif(file MATCHES "/testing/")
      list(APPEND helpers "${file}")
    elseif(NOT file MATCHES "_macos\\.cpp$")
      list(APPEND sources "${file}")
    endif()
  endforeach()
  add_library(${name} STATIC ${sources})
  if(ARG_VIEW)
    _qel_include_view(${name} ${ARG_DIRS} ${ARG_FILES})
  else()
    target_include_directories(${name} PUBLIC "${CMAKE_SOURCE_DIR}")
  endif()
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})

  if(ARG_PART_OF)
    # Every file found, so that the whole can tell whether a file is in none of its layers.
    set_target_properties(${name} PROPERTIES QEL_FOUND "${found}" QEL_TESTS "${tests}"
                                             QEL_HELPERS "${helpers}"
                                             QEL_TEST_DEPS "${ARG_TEST_DEPS}")
    return()
  endif()
  _qel_tests(${name} "${tests}" "${helpers}" "${ARG_TEST_DEPS}" ${ARG_OWN_TEST_MAIN})
endfunction()

# The whole of a library split into layers: the target upper libraries link, and the tests.
function(_qel_whole_library name)
  add_library(${name} INTERFACE)
  target_link_libraries(${name} INTERFACE ${ARG_PARTS})
  set(tests)
  set(helpers)
  set(test_deps ${ARG_TEST_DEPS})
  # Folders of the whole hold the test helpers every layer's tests share.
  foreach(dir IN LISTS ARG_DIRS)
    file(GLOB_RECURSE in_dir CONFIGURE_DEPENDS "${dir}/*.cpp")
    foreach(file IN LISTS in_dir)
      if(file MATCHES "_test\\.cpp$")
        list(APPEND tests "${file}")
      else()
        list(APPEND helpers "${file}")
      endif()
    endforeach()
  endforeach()
  foreach(part IN LISTS ARG_PARTS)
    get_target_property(part_tests ${part} QEL_TESTS)
    get_target_property(part_helpers ${part} QEL_HELPERS)
    get_target_property(part_test_deps ${part} QEL_TEST_DEPS)
    foreach(kind IN ITEMS tests helpers test_deps)
      if(part_${kind})
        list(APPEND ${kind} ${part_${kind}})
      endif()
    endforeach()
  endforeach()
  # A file below the whole's folder that no layer names would never be built, nor its tests
  # run, without a word: a folder added there must be given to a layer.
  file(GLOB_RECURSE unclaimed CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  set(claimed ${tests} ${helpers})
  foreach(part IN LISTS ARG_PARTS)
    get_target_property(part_found ${part} QEL_FOUND)
    list(APPEND claimed ${part_found})
  endforeach()
  list(REMOVE_ITEM unclaimed ${claimed})
  if(unclaimed)
    list(JOIN unclaimed "\n  " listed)
    message(FATAL_ERROR "${name}: these files are in none of its layers:\n  ${listed}")
  endif()
  _qel_tests(${name} "${tests}" "${helpers}" "${test_deps}" ${ARG_OWN_TEST_MAIN})
endfunction()

# Tests and their helpers sit above every library, so they see the whole repository.
function(_qel_tests name tests helpers test_deps own_test_main)
  if(NOT QEL_BUILD_TESTS)
    return()
  endif()
  if(helpers)
    add_library(${name}_testing STATIC ${helpers})
    target_include_directories(${name}_testing PUBLIC "${CMAKE_SOURCE_DIR}")
    target_link_libraries(${name}_testing PUBLIC ${name} GTest::gmock GTest::gtest)
  else()
    add_library(${name}_testing INTERFACE)
    target_include_directories(${name}_testing INTERFACE "${CMAKE_SOURCE_DIR}")
    target_link_libraries(${name}_testing INTERFACE ${name} GTest::gmock GTest::gtest)
  endif()
  if(tests)
    add_executable(${name}_tests ${tests})
    target_link_libraries(${name}_tests PRIVATE ${name}_testing ${test_deps})
    if(NOT own_test_main)
      target_link_libraries(${name}_tests PRIVATE GTest::gtest_main)
    endif()
    gtest_discover_tests(${name}_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120)
  endif()
endfunction()

# Makes build/include-views/<name>/ hold links at the repository paths of `paths` (folders and
# files) and nothing else, and gives it to `name` as its include path.
function(_qel_include_view name)
  set(view "${CMAKE_BINARY_DIR}/include-views/${name}")
  set(wanted)
  foreach(path IN LISTS ARGN)
    file(RELATIVE_PATH relative "${CMAKE_SOURCE_DIR}" "${path}")
    if(relative MATCHES "^\\.\\.")
      message(FATAL_ERROR "${name}: ${path} is outside the repository")
    endif()
    get_filename_component(parent "${view}/${relative}" DIRECTORY)
    file(MAKE_DIRECTORY "${parent}")
    file(CREATE_LINK "${path}" "${view}/${relative}" SYMBOLIC)
    list(APPEND wanted "${view}/${relative}")
  endforeach()
  # Links left from an earlier configure (a file that moved to another layer) are removed, so
  # the view never shows more than the library holds. Only links are removed, never followed.
  file(GLOB_RECURSE present LIST_DIRECTORIES true "${view}/*")
  foreach(entry IN LISTS present)
    if(IS_SYMLINK "${entry}" AND NOT entry IN_LIST wanted)
      file(REMOVE "${entry}")
    endif()
  endforeach()
  target_include_directories(${name} PUBLIC "${view}")
  # Source positions in log records stay relative to the repository root for headers too.
  target_compile_options(${name} PUBLIC "-fmacro-prefix-map=${view}/=")
endfunction()
