// The edition flag shared with the parts of the product that sync with the account server;
// in this system nothing sets it, so it stays false.
#pragma once

namespace libtessavar::qels_http::sync {

bool is_pro();

}  // namespace libtessavar::qels_http::sync
