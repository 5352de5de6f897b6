// A scripted STUN server on [::1] for tests of the STUN client and the IPv6 test: it answers
// each Binding request as its script says (the last entry repeats) and remembers the
// transaction ids it saw. The address it reports is MAPPED_V6 (or MAPPED_V4).
#pragma once

#include <array>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/udp.hpp>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace libtessavar::common::testing {

enum class StunReply { XorMapped, Mapped, Ipv4Mapped, WrongCookie, WrongId, ErrorAnswer, Silent };

class FakeStunServer {
 public:
  static inline const boost::asio::ip::udp::endpoint MAPPED_V6{
      boost::asio::ip::make_address("2001:db8::5"), 4242};
  static inline const boost::asio::ip::udp::endpoint MAPPED_V4{
      boost::asio::ip::make_address("192.0.2.7"), 4242};

  // Serves on `io` until `stop`, which the test calls before running `io` out.
  FakeStunServer(boost::asio::io_context& io, std::vector<StunReply> script);
  ~FakeStunServer();

  boost::asio::ip::udp::endpoint endpoint() const;
  // "[::1]:port", as a STUN server setting names it.
  std::string address_text() const;
  std::vector<std::array<uint8_t, 12>> transaction_ids() const;
  void stop();

  struct State;  // shared with the serving coroutine, which may outlive this object

 private:
  std::shared_ptr<State> state_;
};

}  // namespace libtessavar::common::testing
