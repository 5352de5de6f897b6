// The public web-PKI trust anchors compiled into the in-process TLS client, as PEM texts. The
// source is generated at configure time from the build machine's trust-anchor folder (see
// cmake/web_pki_roots.cmake), so the set follows the builder's certificate package.
#pragma once

#include <span>
#include <string_view>

namespace qel_common::verifier {

// Never empty: configuration fails without anchors.
std::span<const std::string_view> web_pki_roots();

}  // namespace qel_common::verifier
