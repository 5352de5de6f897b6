#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string_view>

#include "libs/qel_common/src/tls/client_config.h"
#include "libs/qel_common/src/verifier/native_roots.h"

namespace qel_common::verifier {
namespace {

// The environment variable when it is set, else the library's built-in default: each source
// on its own, as the library's default verify paths take them.
std::string source(const char* env_name, const char* built_in) {
  const char* value = std::getenv(env_name);
  return value != nullptr ? value : built_in;
}

// Every CERTIFICATE block of a PEM file; other blocks (keys, CRLs) are passed over, and so is
// a malformed one, after its error is kept. The trust store belongs to the system's
// administrator, so it is read whole.
void read_pem_file(const std::string& path, NativeRoots& roots) {
  std::unique_ptr<BIO, decltype(&BIO_free)> file(BIO_new_file(path.c_str(), "r"), &BIO_free);
  if (!file) {
    roots.errors.push_back(
        fmt::format("{}: {}", path, tls::take_openssl_errors("cannot be opened")));
    return;
  }
  for (;;) {
    char* name = nullptr;
    char* header = nullptr;
    unsigned char* data = nullptr;
    long length = 0;
    const long block_start = BIO_tell(file.get());
    if (PEM_read_bio(file.get(), &name, &header, &data, &length) != 1) {
      const unsigned long last = ERR_peek_last_error();
      if (ERR_GET_LIB(last) == ERR_LIB_PEM && ERR_GET_REASON(last) == PEM_R_NO_START_LINE) {
        ERR_clear_error();  // the end of the file
        return;
      }
      roots.errors.push_back(
          fmt::format("{}: {}", path, tls::take_openssl_errors("malformed PEM block")));
      // The reader has passed the bad block's lines; the next block follows. A reader that
      // did not move (or cannot tell) would fail the same way again.
      if (BIO_tell(file.get()) <= block_start) return;
      continue;
    }
    if (std::string_view(name) == PEM_STRING_X509)
      roots.certificates.emplace_back(data, data + length);
    OPENSSL_free(name);
    OPENSSL_free(header);
    OPENSSL_free(data);
  }
}

// "5ed36f99.0": the hashed names the library looks certificates up by.
bool is_hashed_name(std::string_view name) {
  auto hex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); };
  if (name.size() < 10 || name[8] != '.') return false;
  for (size_t i = 0; i < name.size(); ++i) {
    if (i == 8) continue;
    if (i < 8 ? !hex(name[i]) : (name[i] < '0' || name[i] > '9')) return false;
  }
  return true;
}

// Only the hashed names: the other files of the folder repeat them under readable names.
void read_folder(const std::string& folder, NativeRoots& roots) {
  std::error_code error;
  std::filesystem::directory_iterator entries(folder, error);
  if (error) {
    roots.errors.push_back(fmt::format("{}: {}", folder, error.message()));
    return;
  }
  for (const auto& entry : entries) {
    if (!is_hashed_name(entry.path().filename().string())) continue;
    read_pem_file(entry.path().string(), roots);
  }
}

}  // namespace

NativeRoots load_native_roots() {
  NativeRoots roots;
  read_pem_file(source(X509_get_default_cert_file_env(), X509_get_default_cert_file()), roots);
  // A list of folders, as the library separates them.
  const std::string folders = source(X509_get_default_cert_dir_env(), X509_get_default_cert_dir());
  for (size_t start = 0; start <= folders.size();) {
    size_t end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    if (end > start) read_folder(folders.substr(start, end - start), roots);
    start = end + 1;
  }
  return roots;
}

}  // namespace qel_common::verifier
