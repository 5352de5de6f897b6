// Signs customisation files for tests with a key pair made at run time, so no secret key
// of any deployment is needed:
//   CustomClientSigner signer;
//   std::string text = signer.sign(R"({"app-name":"Renamed"})");
//   load_custom_client(signer.public_key());
// A signer from a fixed seed serves a service binary built with its public key.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace libtessavar::common::testing {

class CustomClientSigner {
 public:
  CustomClientSigner();
  explicit CustomClientSigner(std::span<const uint8_t, 32> seed);
  ~CustomClientSigner();
  CustomClientSigner(const CustomClientSigner&) = delete;
  CustomClientSigner& operator=(const CustomClientSigner&) = delete;

  // The public key as the loader takes it: 44 characters of standard base64.
  const std::string& public_key() const { return public_key_; }
  // The file text: standard base64 of the signature followed by `message`.
  std::string sign(std::string_view message) const;

 private:
  std::array<uint8_t, 64> secret_key_;
  std::string public_key_;
};

}  // namespace libtessavar::common::testing
