// Configuration requests against the running service, each against a baseline timed in
// alternating bursts in the same run (on a shared machine, two benchmarks run one after the
// other see different loads): a fetch with 10, 1,000 and 10,000 stored options against a bare
// single-threaded epoll server that answers the same bytes (target: at most 1.3 times), fetches
// with 8 concurrent clients against the same bare server (target: at least 0.9 times its
// fetches per second), and a replace against the bare write/fsync/rename/fsync of a file of the
// same size (target: at most 2 times). Clients on both sides are raw sockets that check every
// reply's bytes, so that no decoding on the client's side hides the servers' difference.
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

#include <barrier>
#include <boost/asio/io_context.hpp>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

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
using Clock = std::chrono::steady_clock;

// Set for the run as the service's peer: the service's socket and its Config2 record file.
constexpr char SOCKET_ENV[] = "QEL_BENCH_SERVICE_SOCKET";
constexpr char RECORD_ENV[] = "QEL_BENCH_RECORD_FILE";
constexpr int CLIENTS = 8;

std::string service_socket;
std::string record_file;

// Requests per burst: long enough that timing a burst costs nothing, short enough that both
// sides of one pair of bursts see the same machine.
constexpr int FETCH_BURST = 32;
constexpr int REPLACE_BURST = 2;

std::string framed(const Data& message) {
  const std::string text = libtessavar::ipc::to_json(message);
  qel_common::ByteBuffer frame;
  if (!qel_common::bytes_codec::BytesCodec::encode(
          {reinterpret_cast<const uint8_t*>(text.data()), text.size()}, frame)) {
    std::abort();
  }
  return {reinterpret_cast<const char*>(frame.bytes().data()), frame.bytes().size()};
}

// Setup only: the project's own connection, to learn the bytes both servers answer with.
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

// A blocking client that sends a request's bytes and reads exactly the reply's, which must be
// the expected ones.
class RawClient {
 public:
  explicit RawClient(const std::string& path) {
    fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, path.c_str());
    if (fd_ < 0 || ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      std::abort();
    }
  }
  ~RawClient() { ::close(fd_); }
  RawClient(const RawClient&) = delete;
  RawClient& operator=(const RawClient&) = delete;

  void round_trip(const std::string& request, const std::string& reply) {
    for (size_t done = 0; done < request.size();) {
      const ssize_t put = ::write(fd_, request.data() + done, request.size() - done);
      if (put <= 0) std::abort();
      done += static_cast<size_t>(put);
    }
    received_.resize(reply.size());
    for (size_t done = 0; done < reply.size();) {
      const ssize_t got = ::read(fd_, received_.data() + done, reply.size() - done);
      if (got <= 0) std::abort();
      done += static_cast<size_t>(got);
    }
    if (received_ != reply) {
      std::fprintf(stderr, "a reply differs from the expected bytes\n");
      std::abort();
    }
  }

 private:
  int fd_ = -1;
  std::string received_;
};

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

// The bare server, in a process of its own as the service is one, answering `reply` at a
// socket in a folder of its own until destroyed.
class BareServer {
 public:
  explicit BareServer(const std::string& reply) : path_((folder_.path() / "bare").native()) {
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, path_.c_str());
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener, 1024) != 0) {
      std::abort();
    }
    pid_ = ::fork();
    if (pid_ == 0) run_bare_server(listener, reply);
    ::close(listener);
  }
  ~BareServer() {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  BareServer(const BareServer&) = delete;
  BareServer& operator=(const BareServer&) = delete;

  const std::string& path() const { return path_; }

 private:
  qel_common::testing::TempDir folder_;
  std::string path_;
  pid_t pid_ = -1;
};

// The service's records with `count` options stored, and the bytes of a fetch and its reply.
struct Stored {
  service_test::Records records;
  std::string fetch_request = framed(Data(SyncConfig{}));
  std::string fetch_reply;
  std::string replace_reply = framed(Data(SyncConfig{}));
};

Stored store_options(int count) {
  Client client(service_socket);
  Stored stored;
  auto fetched = client.ask(Data(SyncConfig{}));
  if (!fetched.value) std::abort();
  stored.records = *fetched.value;
  auto& options = stored.records.second.options;
  options = {};
  char key[32];
  for (int i = 0; i < count; ++i) {
    std::snprintf(key, sizeof key, "bench-option-%05d", i);
    options.set(key, "a value of some twenty bytes");
  }
  if (client.ask(Data(SyncConfig{stored.records})).value) std::abort();
  stored.fetch_reply = framed(Data(client.ask(Data(SyncConfig{}))));
  return stored;
}

double nanoseconds(Clock::duration time) {
  return std::chrono::duration<double, std::nano>(time).count();
}

// Counters: nanoseconds per fetch from each server, one client each, bursts taken in turn.
void BM_Fetch(benchmark::State& state) {
  const Stored stored = store_options(static_cast<int>(state.range(0)));
  BareServer bare(stored.fetch_reply);
  RawClient service_client(service_socket);
  RawClient bare_client(bare.path());
  Clock::duration service_time{};
  Clock::duration bare_time{};
  auto burst = [&](RawClient& client, Clock::duration& total) {
    const auto start = Clock::now();
    for (int i = 0; i < FETCH_BURST; ++i)
      client.round_trip(stored.fetch_request, stored.fetch_reply);
    total += Clock::now() - start;
  };
  for (auto _ : state) {
    burst(service_client, service_time);
    burst(bare_client, bare_time);
  }
  const double fetches = static_cast<double>(state.iterations()) * FETCH_BURST;
  state.counters["service_ns"] = nanoseconds(service_time) / fetches;
  state.counters["bare_ns"] = nanoseconds(bare_time) / fetches;
}
BENCHMARK(BM_Fetch)->Arg(10)->Arg(1000)->Arg(10000);

// Counters: nanoseconds of wall time per fetch while 8 clients fetch at once from one server,
// then all from the other.
void BM_FetchEightClients(benchmark::State& state) {
  const Stored stored = store_options(10);
  BareServer bare(stored.fetch_reply);
  std::vector<std::unique_ptr<RawClient>> service_clients;
  std::vector<std::unique_ptr<RawClient>> bare_clients;
  for (int i = 0; i < CLIENTS; ++i) {
    service_clients.push_back(std::make_unique<RawClient>(service_socket));
    bare_clients.push_back(std::make_unique<RawClient>(bare.path()));
  }
  // Each round: the main thread and the clients meet, the clients fetch a burst from the
  // service, meet again, fetch a burst from the bare server, meet again; `stop` ends them.
  std::barrier meet(CLIENTS + 1);
  bool stop = false;
  std::vector<std::jthread> threads;
  for (int i = 0; i < CLIENTS; ++i) {
    threads.emplace_back([&, i] {
      for (;;) {
        meet.arrive_and_wait();
        if (stop) return;
        for (int n = 0; n < FETCH_BURST; ++n) {
          service_clients[i]->round_trip(stored.fetch_request, stored.fetch_reply);
        }
        meet.arrive_and_wait();
        for (int n = 0; n < FETCH_BURST; ++n) {
          bare_clients[i]->round_trip(stored.fetch_request, stored.fetch_reply);
        }
        meet.arrive_and_wait();
      }
    });
  }
  Clock::duration service_time{};
  Clock::duration bare_time{};
  for (auto _ : state) {
    const auto start = Clock::now();
    meet.arrive_and_wait();
    meet.arrive_and_wait();
    const auto middle = Clock::now();
    meet.arrive_and_wait();
    service_time += middle - start;
    bare_time += Clock::now() - middle;
  }
  stop = true;
  meet.arrive_and_wait();
  const double fetches = static_cast<double>(state.iterations()) * FETCH_BURST * CLIENTS;
  state.counters["service_ns"] = nanoseconds(service_time) / fetches;
  state.counters["bare_ns"] = nanoseconds(bare_time) / fetches;
}
BENCHMARK(BM_FetchEightClients);

void write_all(int fd, const std::string& text) {
  if (::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) std::abort();
}

// The baseline of a replace: a file of `size` bytes written whole and durably beside the
// record file.
void bare_file_replace(size_t size) {
  static std::string text;
  text.assign(size, 'x');
  const std::string folder = fs::path(record_file).parent_path().native();
  const std::string temp = record_file + ".bench";
  const std::string target = record_file + ".bench-target";
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) std::abort();
  write_all(fd, text);
  if (::fsync(fd) != 0 || ::close(fd) != 0) std::abort();
  if (::rename(temp.c_str(), target.c_str()) != 0) std::abort();
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0 || ::fsync(dir) != 0 || ::close(dir) != 0) std::abort();
}

// Counters: nanoseconds per replace on the service and per bare durable write of a file of
// the record file's size. Replaces alternate between two option values, so every one of them
// writes the record file.
void BM_Replace(benchmark::State& state) {
  const Stored stored = store_options(static_cast<int>(state.range(0)));
  std::string requests[2];
  for (int i = 0; i < 2; ++i) {
    service_test::Records changed = stored.records;
    changed.second.options.set("bench-round", std::to_string(i));
    requests[i] = framed(Data(SyncConfig{changed}));
  }
  RawClient client(service_socket);
  client.round_trip(requests[1], stored.replace_reply);
  const size_t file_size = fs::file_size(record_file);
  Clock::duration service_time{};
  Clock::duration bare_time{};
  for (auto _ : state) {
    auto start = Clock::now();
    for (int i = 0; i < REPLACE_BURST; ++i)
      client.round_trip(requests[i % 2], stored.replace_reply);
    service_time += Clock::now() - start;
    start = Clock::now();
    for (int i = 0; i < REPLACE_BURST; ++i) bare_file_replace(file_size);
    bare_time += Clock::now() - start;
  }
  fs::remove(record_file + ".bench-target");
  const double replaces = static_cast<double>(state.iterations()) * REPLACE_BURST;
  state.counters["service_ns"] = nanoseconds(service_time) / replaces;
  state.counters["bare_ns"] = nanoseconds(bare_time) / replaces;
}
BENCHMARK(BM_Replace)->Arg(10)->Arg(10000);

int run_as_peer(int argc, char** argv) {
  service_socket = std::getenv(SOCKET_ENV);
  record_file = std::getenv(RECORD_ENV);
  // Fetches per second at least 0.9 times the bare server's: time at most 1/0.9 of its.
  const double fetches_per_second_floor = 0.9;
  auto sides = [](std::string name, double at_most) {
    return bench::Ratio{name + ".service_ns", name + ".bare_ns", at_most};
  };
  return bench::run_with_ratios(
      argc, argv,
      {sides("BM_Fetch/10", 1.3), sides("BM_Fetch/1000", 1.3), sides("BM_Fetch/10000", 1.3),
       sides("BM_FetchEightClients", 1 / fetches_per_second_floor), sides("BM_Replace/10", 2),
       sides("BM_Replace/10000", 2)});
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
