/*
 * Swaps two process-wide environment variables and puts them back at the end of the scope. The
 * initializer list captures the old values before the body overwrites them. OpenSSL reads the
 * variables when a context loads its default paths, so the object must exist by then.
 */
#include "libs/qel_common/src/tls/testing/trust_store.h"

#include <stdlib.h>

namespace qel_common::tls::testing {
namespace {

constexpr char FILE_ENV[] = "SSL_CERT_FILE";
constexpr char FOLDER_ENV[] = "SSL_CERT_DIR";

std::optional<std::string> current(const char* name) {
  const char* value = ::getenv(name);
  // Unset and set-but-empty stay distinct, so restore can remove a variable that was not there.
  return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
}

void restore(const char* name, const std::optional<std::string>& value) {
  if (value) {
    ::setenv(name, value->c_str(), 1);
  } else {
    ::unsetenv(name);
  }
}

}  // namespace

TrustStore::TrustStore(const std::string& pem)
    : previous_file_(current(FILE_ENV)), previous_folder_(current(FOLDER_ENV)) {
  file_ = dir_.write("roots.pem", pem);
  folder_ = dir_.path() / "certs";
  std::filesystem::create_directories(folder_);
  set_file(file_);
  set_folder(folder_);
}

TrustStore::~TrustStore() {
  restore(FILE_ENV, previous_file_);
  restore(FOLDER_ENV, previous_folder_);
}

void TrustStore::set_file(const std::filesystem::path& path) {
  ::setenv(FILE_ENV, path.c_str(), 1);
}

void TrustStore::set_folder(const std::filesystem::path& path) {
  ::setenv(FOLDER_ENV, path.c_str(), 1);
}

}  // namespace qel_common::tls::testing
