// The media route on real loopback sockets: how long a silent connection may
// stay, and what happens when every place is taken. The server runs on this
// thread's main loop; the clients are plain non-blocking sockets.
#include "app/media_server.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using tl::app::AssetScope;
using tl::app::MediaLimits;
using tl::app::MediaServer;
using tl::testing::TempDir;
using tl::testing::write_file;

namespace {

// Runs the main loop (the server) until `done` holds or the time is up.
bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  auto end = Clock::now() + limit;
  while (!done()) {
    if (Clock::now() > end) return false;
    if (!g_main_context_iteration(nullptr, FALSE)) usleep(2000);
  }
  return true;
}

void pump_for(std::chrono::milliseconds time) { pump_until([] { return false; }, time); }

class Client {
 public:
  explicit Client(int port, int receive_buffer = 0) {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (receive_buffer) setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(connect(fd_, reinterpret_cast<sockaddr*>(&to), sizeof to), 0) << strerror(errno);
    fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK);
  }
  ~Client() { close(fd_); }
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  void send(std::string_view text) { ::send(fd_, text.data(), text.size(), MSG_NOSIGNAL); }
  // Takes in whatever has arrived; false once the server has hung up.
  bool read() {
    char buf[1 << 16];
    while (!closed_) {
      ssize_t n = recv(fd_, buf, sizeof buf, 0);
      if (n > 0) {
        received_.append(buf, static_cast<size_t>(n));
        bytes_ += static_cast<size_t>(n);
      } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
        break;
      } else {
        closed_ = true;
      }
    }
    return !closed_;
  }
  bool closed() const { return closed_; }
  std::size_t bytes() const { return bytes_; }
  // One whole answer, taken off what was received: status and body; nullopt
  // while it is still incomplete.
  std::optional<std::pair<int, std::string>> take_answer() {
    size_t end = received_.find("\r\n\r\n");
    if (end == std::string::npos) return std::nullopt;
    size_t length = 0;
    size_t at = received_.find("Content-Length: ");
    if (at != std::string::npos && at < end) length = std::stoul(received_.substr(at + 16));
    if (received_.size() < end + 4 + length) return std::nullopt;
    std::pair<int, std::string> answer{std::stoi(received_.substr(9, 3)), received_.substr(end + 4, length)};
    received_.erase(0, end + 4 + length);
    return answer;
  }

 private:
  int fd_ = -1;
  bool closed_ = false;
  std::string received_;
  std::size_t bytes_ = 0;
};

// A workspace with a long file, and the route serving it.
struct Route {
  static constexpr std::size_t kLong = 16u << 20;  // more than the kernel buffers
  TempDir tmp;
  fs::path ws = tmp / "ws";
  AssetScope scope;
  std::unique_ptr<MediaServer> server;
  int port = 0;

  explicit Route(MediaLimits limits) {
    std::string data(kLong, '\0');
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7);
    write_file(ws / "song.bin", data);
    scope.allow(ws);
    server = std::make_unique<MediaServer>(scope, limits);
    EXPECT_TRUE(server->start());
    port = std::stoi(server->origin().substr(server->origin().rfind(':') + 1));
  }
  // The request line and host of a GET for a workspace file, headers open.
  std::string get(const std::string& name) const {
    std::string base = server->base();
    return "GET " + base.substr(base.find('/', 7)) + (ws / name).string() + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
  }
  std::string range(const std::string& name) const { return get(name) + "Range: bytes=3-12\r\n\r\n"; }
  std::string slice() const {
    std::string s;
    for (size_t i = 3; i <= 12; ++i) s += static_cast<char>(i * 7);
    return s;
  }
};

long ms_since(Clock::time_point t) {
  return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count());
}

}  // namespace

TEST(MediaRoute, SilentConnectionsAreClosedWhileBusyOnesStay) {
  constexpr long kIdle = 1000;
  Route route({.max_connections = 16, .idle_ms = kIdle, .evict_after_ms = kIdle});

  // Each way of holding a connection without using it; `since` is when the
  // route last sent it anything (or when it connected).
  struct Case {
    const char* name;
    std::unique_ptr<Client> client;
    Clock::time_point since;
    long closed_after = -1;
  };
  std::vector<Case> cases;
  auto add = [&](const char* name, std::string_view first, int receive_buffer = 0) {
    cases.push_back({name, std::make_unique<Client>(route.port, receive_buffer), Clock::now()});
    cases.back().client->send(first);
  };
  add("sends nothing", "");
  add("trickles a request it never finishes", route.get("song.bin"));
  add("idles after its answer", route.range("song.bin"));
  Client stalled(route.port, 4096);  // asks for the long file and never reads
  stalled.send(route.get("song.bin") + "\r\n");
  Client busy(route.port);  // asks again and again, as a playing video does
  busy.send(route.range("song.bin"));
  int answers = 0;
  auto trickled = Clock::now();

  bool all_closed = pump_until(
      [&] {
        if (ms_since(trickled) > 200) {
          cases[1].client->send("X");
          trickled = Clock::now();
        }
        for (Case& c : cases) {
          if (c.closed_after >= 0) continue;
          if (!c.client->read()) c.closed_after = ms_since(c.since);
          else if (c.client->take_answer()) c.since = Clock::now();
        }
        busy.read();
        if (auto answer = busy.take_answer()) {
          EXPECT_EQ(answer->first, 206);
          EXPECT_EQ(answer->second, route.slice());
          ++answers;
          busy.send(route.range("song.bin"));
        }
        for (Case& c : cases)
          if (c.closed_after < 0) return false;
        return true;
      },
      15s);
  EXPECT_TRUE(all_closed);
  for (Case& c : cases) {
    std::printf("# figures: %s: closed %ld ms after the last thing sent to it\n", c.name, c.closed_after);
    EXPECT_GE(c.closed_after, kIdle - 100) << c.name;  // never before its time
  }

  // The stalled reader got part of the long file, then the end of the line.
  pump_for(std::chrono::milliseconds(kIdle));
  EXPECT_TRUE(pump_until([&] { return !stalled.read(); }, 10s));
  EXPECT_GT(stalled.bytes(), 0u);
  EXPECT_LT(stalled.bytes(), Route::kLong);
  std::printf("# figures: reader that stopped: closed after %zu of %zu bytes\n", stalled.bytes(), Route::kLong);

  // One connection kept alive for all of its requests.
  EXPECT_FALSE(busy.closed());
  EXPECT_GT(answers, 10);
}

TEST(MediaRoute, AFullRouteTurnsNewcomersAwayUntilAPlaceFallsSilent) {
  constexpr long kEvict = 1500;
  Route route({.max_connections = 2, .idle_ms = 60000, .evict_after_ms = kEvict});
  auto start = Clock::now();
  Client first(route.port);
  pump_for(100ms);
  Client second(route.port);
  pump_for(100ms);

  // Both places taken by connections silent only a moment: turned away.
  Client early(route.port);
  early.send(route.range("song.bin"));
  EXPECT_TRUE(pump_until([&] { return !early.read(); }, 5s));
  EXPECT_EQ(early.bytes(), 0u);
  ASSERT_LT(ms_since(start), kEvict) << "too slow to see the full route";

  // Later the quietest place is given up for a player's request.
  pump_until([&] { return ms_since(start) > kEvict + 200; }, 5s);
  Client player(route.port);
  player.send(route.range("song.bin"));
  std::optional<std::pair<int, std::string>> answer;
  EXPECT_TRUE(pump_until([&] { return player.read() && (answer = player.take_answer()); }, 5s));
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->first, 206);
  EXPECT_EQ(answer->second, route.slice());
  EXPECT_TRUE(pump_until([&] { return !first.read(); }, 5s));
  EXPECT_TRUE(second.read());
}
