# Writes a C++ source that holds the public web-PKI trust anchors as PEM texts, read at
# configure time from a folder of *.crt files (Debian's ca-certificates by default). The
# in-process TLS client trusts exactly these, plus the system's own roots read at run time.
# Configuration fails when the folder holds no certificate: a client that trusts nothing
# would fail every verified connection.
function(qel_generate_web_pki_roots output)
  set(QEL_WEB_PKI_ROOTS_DIR "/usr/share/ca-certificates/mozilla"
      CACHE PATH "Folder of *.crt trust anchors compiled into the in-process TLS client")
  file(GLOB anchors LIST_DIRECTORIES false "${QEL_WEB_PKI_ROOTS_DIR}/*.crt")
  list(SORT anchors)
  list(LENGTH anchors count)
  if(count EQUAL 0)
    message(FATAL_ERROR "No *.crt trust anchors in ${QEL_WEB_PKI_ROOTS_DIR}: install "
                        "ca-certificates or set QEL_WEB_PKI_ROOTS_DIR")
  endif()

  set(entries "")
  set(all "")
  foreach(anchor IN LISTS anchors)
    file(READ "${anchor}" pem)
    string(APPEND all "${pem}")
    string(APPEND entries "    R\"pem(${pem})pem\",\n")
  endforeach()
  string(SHA256 digest "${all}")
  message(STATUS "Web-PKI trust anchors: ${count} from ${QEL_WEB_PKI_ROOTS_DIR} (sha256 ${digest})")

  file(CONFIGURE OUTPUT "${output}" @ONLY CONTENT [=[
// Generated at configure time from @QEL_WEB_PKI_ROOTS_DIR@ (@count@ anchors); do not edit.
#include "libs/qel_common/src/verifier/web_pki_roots.h"

namespace qel_common::verifier {
namespace {

constexpr std::string_view ANCHORS[] = {
@entries@};

}  // namespace

std::span<const std::string_view> web_pki_roots() { return ANCHORS; }

}  // namespace qel_common::verifier
]=])
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${anchors} "${QEL_WEB_PKI_ROOTS_DIR}")
endfunction()
