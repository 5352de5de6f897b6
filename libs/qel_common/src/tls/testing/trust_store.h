// Points the system's trust store at exactly the certificates a test gives, for the scope of
// one test: SSL_CERT_FILE names a file holding them and SSL_CERT_DIR an empty folder, so the
// machine's own roots take no part. Both variables are as they were afterwards.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "libs/qel_common/src/testing/temp_dir.h"

namespace qel_common::tls::testing {

class TrustStore {
 public:
  explicit TrustStore(const std::string& pem);
  ~TrustStore();
  TrustStore(const TrustStore&) = delete;
  TrustStore& operator=(const TrustStore&) = delete;

  const std::filesystem::path& file() const { return file_; }
  const std::filesystem::path& folder() const { return folder_; }
  qel_common::testing::TempDir& dir() { return dir_; }

  // Points SSL_CERT_FILE (or SSL_CERT_DIR) elsewhere, e.g. at a path that does not exist.
  static void set_file(const std::filesystem::path& path);
  static void set_folder(const std::filesystem::path& path);

 private:
  qel_common::testing::TempDir dir_;
  std::filesystem::path file_;
  std::filesystem::path folder_;
  std::optional<std::string> previous_file_;
  std::optional<std::string> previous_folder_;
};

}  // namespace qel_common::tls::testing
