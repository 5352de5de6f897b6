// Configuration requests against the running service, each against a baseline measured in the
// same run: a fetch round trip with one client (target: at most 1.3 times) and fetches with 8
// concurrent clients (target: at least 0.7 times the fetches per second, so at most 1/0.7 the
// time) against a bare single-threaded epoll server that answers the same bytes, and a replace
// round trip against the bare write/fsync/rename/fsync of a file of the same size (target: at
// most 2.5 times). Every reply is decoded and checked, from either server alike.
//
// The service serves only peers that run from its own folder under its name, so this program
// starts a sandboxed service and then runs itself again from there as such a peer.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/asio/io_context.hpp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <variant>

#include "bench/ratios.h"
#include "libs/qel_common/src/bytes_codec.h"
#include "libs/qel_common/src/testing/run_coroutine.h"
#include "libs/qel_common/src/testing/temp_dir.h"
#include "src/ipc/messages/data_json.h"
#include "src/ipc/transport/connect.h"
#include "tests/integration/sandbox/peer.h"
#include "tests/integration/sandbox/service_sandbox.h"

namespace {

namespace fs = std::filesystem;
using libtessavar::ipc::Connection;
using libtessavar::ipc::Data;
using libtessavar::ipc::data::SyncConfig;
using qel_common::testing::run_coroutine;

// Set for the run as the service's peer: the service's socket and its Config2 record file.
constexpr char SOCKET_ENV[] = "QEL_BENCH_SERVICE_SOCKET";
constexpr char RECORD_ENV[] = "QEL_BENCH_RECORD_FILE";

std::string service_socket;
std::string bare_socket;
std::string record_file;
service_test::Records records;

struct Client {
  explicit Client(const std::string& path) {
    auto connected = run_coroutine(io, libtessavar::ipc::connect_with_path(1000, path));
    if (!connected) std::abort();
    conn.emplace(std::move(*connected));
  }
  // Sends `request` and gives the SyncConfig it is answered with; any other outcome aborts.
  SyncConfig ask(const Data& request) {
    if (!run_coroutine(io, conn->send(request))) std::abort();
    auto reply = run_coroutine(io, conn->next());
    if (!reply || !*reply || !std::holds_alternative<SyncConfig>(**reply)) std::abort();
    return std::get<SyncConfig>(std::move(**reply));
  }

  boost::asio::io_context io{1};
  std::optional<Connection> conn;
};

void fetch_from(benchmark::State& state, const std::string& path) {
  Client client(path);
  const Data request(SyncConfig{});
  for (auto _ : state) {
    if (!client.ask(request).value) std::abort();
  }
}

void BM_FetchFromService(benchmark::State& state) { fetch_from(state, service_socket); }
void BM_FetchFromBareServer(benchmark::State& state) { fetch_from(state, bare_socket); }
BENCHMARK(BM_FetchFromService)->UseRealTime();
BENCHMARK(BM_FetchFromBareServer)->UseRealTime();
BENCHMARK(BM_FetchFromService)->UseRealTime()->Threads(8);
BENCHMARK(BM_FetchFromBareServer)->UseRealTime()->Threads(8);

// Each round changes one option, so every replace writes the Config2 file.
void BM_ReplaceOnService(benchmark::State& state) {
  Client client(service_socket);
  service_test::Records changed = records;
  int64_t round = 0;
  for (auto _ : state) {
    changed.second.options.set("bench-round", std::to_string(round++ % 2));
    if (client.ask(Data(SyncConfig{changed})).value) std::abort();
  }
}
BENCHMARK(BM_ReplaceOnService)->UseRealTime();

void write_all(int fd, const std::string& text) {
  if (::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) std::abort();
}

void BM_BareFileReplace(benchmark::State& state) {
  const std::string text(fs::file_size(record_file), 'x');
  const std::string folder = fs::path(record_file).parent_path().native();
  const std::string temp = record_file + ".bench";
  const std::string target = record_file + ".bench-target";
  for (auto _ : state) {
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) std::abort();
    write_all(fd, text);
    if (::fsync(fd) != 0 || ::close(fd) != 0) std::abort();
    if (::rename(temp.c_str(), target.c_str()) != 0) std::abort();
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0 || ::fsync(dir) != 0 || ::close(dir) != 0) std::abort();
  }
  fs::remove(target);
}
BENCHMARK(BM_BareFileReplace)->UseRealTime();

// The length of the first whole frame in `input` (header included), or 0 for none yet.
size_t whole_frame_length(const std::string& input) {
  if (input.empty()) return 0;
  const size_t header = (static_cast<uint8_t>(input[0]) & 3) + 1;
  if (input.size() < header) return 0;
  uint32_t value = 0;
  for (size_t i = 0; i < header; ++i) value |= uint32_t(uint8_t(input[i])) << (8 * i);
  const size_t total = header + (value >> 2);
  return input.size() >= total ? total : 0;
}

void send_whole(int fd, const std::string& bytes) {
  for (size_t done = 0; done < bytes.size();) {
    const ssize_t put = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (put > 0) {
      done += static_cast<size_t>(put);
    } else if (put < 0 && errno == EAGAIN) {
      pollfd writable{fd, POLLOUT, 0};
      ::poll(&writable, 1, -1);
    } else {
      return;  // the client went away
    }
  }
}

// One epoll loop, no framing library: every whole frame read is answered with `reply`.
[[noreturn]] void run_bare_server(int listener, const std::string& reply) {
  const int epoll = ::epoll_create1(EPOLL_CLOEXEC);
  epoll_event event{EPOLLIN, {.fd = listener}};
  ::epoll_ctl(epoll, EPOLL_CTL_ADD, listener, &event);
  std::map<int, std::string> input;
  epoll_event ready[64];
  char buffer[65536];
  for (;;) {
    const int count = ::epoll_wait(epoll, ready, 64, -1);
    for (int i = 0; i < count; ++i) {
      const int fd = ready[i].data.fd;
      if (fd == listener) {
        for (int client;
             (client = ::accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC)) >= 0;) {
          epoll_event readable{EPOLLIN, {.fd = client}};
          ::epoll_ctl(epoll, EPOLL_CTL_ADD, client, &readable);
        }
        continue;
      }
      ssize_t got;
      while ((got = ::read(fd, buffer, sizeof buffer)) > 0) input[fd].append(buffer, got);
      if (got == 0 || (got < 0 && errno != EAGAIN)) {
        ::close(fd);
        input.erase(fd);
        continue;
      }
      std::string& pending = input[fd];
      for (size_t length; (length = whole_frame_length(pending)) != 0;) {
        pending.erase(0, length);
        send_whole(fd, reply);
      }
    }
  }
}

// Starts the bare server in a process of its own, as the service is one.
pid_t start_bare_server(const std::string& path, const std::string& reply) {
  const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strcpy(address.sun_path, path.c_str());
  if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener, 1024) != 0) {
    std::abort();
  }
  const pid_t server = ::fork();
  if (server == 0) run_bare_server(listener, reply);
  ::close(listener);
  return server;
}

int run_as_peer(int argc, char** argv) {
  service_socket = std::getenv(SOCKET_ENV);
  record_file = std::getenv(RECORD_ENV);
  std::string reply;
  {
    Client client(service_socket);
    auto fetched = client.ask(Data(SyncConfig{}));
    if (!fetched.value) std::abort();
    records = *fetched.value;
    // The exact bytes the service answers a fetch with, as the bare server will answer.
    const std::string text = libtessavar::ipc::to_json(Data(std::move(fetched)));
    qel_common::ByteBuffer frame;
    if (!qel_common::bytes_codec::BytesCodec::encode(
            {reinterpret_cast<const uint8_t*>(text.data()), text.size()}, frame)) {
      std::abort();
    }
    reply.assign(reinterpret_cast<const char*>(frame.bytes().data()), frame.bytes().size());
    // The record file exists from the first replace on; its size is the baseline's.
    records.second.options.set("bench-round", "1");
    if (client.ask(Data(SyncConfig{records})).value) std::abort();
  }
  qel_common::testing::TempDir bare_folder;
  bare_socket = (bare_folder.path() / "bare").native();
  const pid_t bare_server = start_bare_server(bare_socket, reply);

  const double fetches_per_second_floor = 0.7;
  const int status = bench::run_with_ratios(
      argc, argv,
      {{"BM_FetchFromService/real_time", "BM_FetchFromBareServer/real_time", 1.3},
       {"BM_FetchFromService/real_time/threads:8", "BM_FetchFromBareServer/real_time/threads:8",
        1 / fetches_per_second_floor},
       {"BM_ReplaceOnService/real_time", "BM_BareFileReplace/real_time", 2.5}});
  ::kill(bare_server, SIGKILL);
  ::waitpid(bare_server, nullptr, 0);
  return status;
}

int launch(char** argv) {
  service_test::ServiceSandbox sandbox("warn");
  service_test::place_binary(fs::read_symlink("/proc/self/exe"),
                             sandbox.bin() / sandbox.app_name());
  if (auto started = sandbox.start(); !started) {
    std::fprintf(stderr, "%s\n", started.message());
    return 1;
  }
  const std::string program = (sandbox.bin() / sandbox.app_name()).native();
  ::setenv(SOCKET_ENV, sandbox.socket_path().c_str(), 1);
  ::setenv(RECORD_ENV, sandbox.config_file("2").c_str(), 1);
  const pid_t peer = ::fork();
  if (peer == 0) {
    ::execv(program.c_str(), argv);
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(peer, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (std::getenv(SOCKET_ENV) != nullptr) return run_as_peer(argc, argv);
  if (::geteuid() != 0) {
    std::fprintf(stderr, "needs root: the service serves only root and the console's owner\n");
    return 1;
  }
  return launch(argv);
}
