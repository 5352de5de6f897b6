#include <sys/socket.h>

#include "libs/hostos/peer_credentials.h"

namespace hostos {
namespace {

// SO_PEERCRED gives the credentials the peer had when it called connect, so a peer that
// changes its user id afterwards cannot pass as someone else.
std::optional<ucred> read_peer_credentials(int socket_fd) {
  ucred credentials{};
  socklen_t size = sizeof(credentials);
  if (::getsockopt(socket_fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) {
    return std::nullopt;
  }
  if (size != sizeof(credentials)) return std::nullopt;
  return credentials;
}

class LinuxPeerCredentials : public PeerCredentials {
 public:
  std::optional<uint32_t> peer_pid(int socket_fd) override {
    auto credentials = read_peer_credentials(socket_fd);
    if (!credentials || credentials->pid <= 0) return std::nullopt;
    return static_cast<uint32_t>(credentials->pid);
  }

  std::optional<uint32_t> peer_uid(int socket_fd) override {
    auto credentials = read_peer_credentials(socket_fd);
    if (!credentials) return std::nullopt;
    return static_cast<uint32_t>(credentials->uid);
  }
};

}  // namespace

std::unique_ptr<PeerCredentials> PeerCredentials::create() {
  return std::make_unique<LinuxPeerCredentials>();
}

}  // namespace hostos
