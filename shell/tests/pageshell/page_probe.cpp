/*
 * Test-side client of the page probe. It waits for the port file that the probe module writes
 * inside the shell, opens a loopback TCP socket to that port and exchanges newline-terminated JSON
 * requests and answers over it. `request` does one exchange and keeps any bytes past the answer's
 * newline for the next call; `run`, `loads` and `views` only build request objects, and
 * `run_on_click` and `wait_for_app_page` are built on `run`. A probe can only come from `connect`,
 * since the socket constructor is private, and moving one leaves the source without a socket.
 */
#include "page_probe.hpp"

#include "real_shell.hpp"

#include <fstream>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace page_shell_test {
namespace {

// A script waits on the page (a click, a timer of its own) for at most this long.
constexpr int answer_limit_seconds = 60;

int connect_loopback(std::uint16_t port) {
  const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (socket < 0 || ::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    if (socket >= 0) {
      ::close(socket);
    }
    return -1;
  }
  // With this receive timeout, a page that never answers makes `recv` in `request` fail after 60
  // seconds instead of blocking the test forever.
  timeval limit{.tv_sec = answer_limit_seconds, .tv_usec = 0};
  ::setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  return socket;
}

} // namespace

std::expected<PageProbe, std::string> PageProbe::connect(const std::filesystem::path& port_file,
                                                         std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // Polls every 50 ms; the module writes the file under a temporary name and renames it, so once
  // the file exists it holds the whole port.
  while (!std::filesystem::exists(port_file)) {
    if (std::chrono::steady_clock::now() > deadline) {
      return std::unexpected("the shell's page probe did not start (no web view loaded?)");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  int port = 0;
  // An unreadable file leaves `port` at 0, and connecting to port 0 then fails with the error
  // below.
  std::ifstream(port_file) >> port;
  const int socket = connect_loopback(static_cast<std::uint16_t>(port));
  if (socket < 0) {
    return std::unexpected("cannot connect to the page probe on port " + std::to_string(port));
  }
  return PageProbe(socket);
}

// The moved-from probe gets -1, so only one destructor closes the socket.
PageProbe::PageProbe(PageProbe&& other) noexcept
    : socket_(std::exchange(other.socket_, -1)), pending_(std::move(other.pending_)) {}

PageProbe::~PageProbe() {
  if (socket_ >= 0) {
    ::close(socket_);
  }
}

std::expected<Json, std::string> PageProbe::request(const Json& message) {
  const auto line = message.dump() + "\n";
  if (::send(socket_, line.data(), line.size(), MSG_NOSIGNAL) !=
      static_cast<ssize_t>(line.size())) {
    return std::unexpected(std::string("the page probe is gone"));
  }
  // Reads until a whole line is buffered; a reply split over several `recv` calls is joined here,
  // and bytes after its newline stay in `pending_`.
  for (auto end = pending_.find('\n'); end == std::string::npos; end = pending_.find('\n')) {
    char buffer[4096];
    const auto got = ::recv(socket_, buffer, sizeof buffer, 0);
    if (got <= 0) {
      return std::unexpected(std::string("no answer from the page probe"));
    }
    pending_.append(buffer, static_cast<std::size_t>(got));
  }
  const auto end = pending_.find('\n');
  // Parsing without exceptions yields a discarded value for malformed text, which the object check
  // below turns into an error.
  const auto reply = Json::parse(pending_.substr(0, end), nullptr, false);
  pending_.erase(0, end + 1);
  if (!reply.is_object()) {
    return std::unexpected(std::string("the page probe answered no JSON object"));
  }
  // An answer without "ok": true becomes its "error" text, or "failed" when it has none.
  if (!reply.value("ok", false)) {
    return std::unexpected(reply.value("error", std::string("failed")));
  }
  return reply["value"];
}

std::expected<Json, std::string> PageProbe::run(std::int64_t window, std::string_view body) {
  return request({{"op", "run"}, {"window", window}, {"body", body}});
}

std::expected<Json, std::string> PageProbe::loads(std::int64_t window) {
  return request({{"op", "loads"}, {"window", window}});
}

std::expected<Json, std::string> PageProbe::views() {
  return request({{"op", "views"}});
}

std::expected<Json, std::string> PageProbe::run_on_click(std::int64_t window,
                                                         std::string_view action) {
  // Puts a transparent cover over the whole viewport at the highest z-index. Its one-shot click
  // handler removes it and runs `action` as an async function, so the action runs inside the
  // click's user gesture. The promise is kept on `window` because this script returns before any
  // click happens, and a thrown error becomes a string starting with "error: ".
  const auto armed = run(window, R"JS(
    window.__probeClick = new Promise((resolve) => {
      const cover = document.createElement('div');
      cover.style.cssText = 'position:fixed;inset:0;z-index:2147483647';
      cover.addEventListener('click', () => {
        cover.remove();
        resolve((async () => {)JS" + std::string(action) +
                                     R"JS(})().catch((error) => 'error: ' + error));
      }, { once: true });
      document.body.appendChild(cover);
    });
    return 'armed';)JS");
  if (!armed) {
    return armed;
  }
  // Any point in the viewport hits the cover; if the click fails, the cover stays on the page.
  if (!click(window, 100, 200)) {
    return std::unexpected(std::string("cannot click the window"));
  }
  // A second script awaits the promise that the click settled and yields the action's return
  // value.
  return run(window, "return await window.__probeClick;");
}

bool PageProbe::wait_for_app_page(std::int64_t window, std::chrono::seconds limit) {
  return within(limit, [&] {
    // Both must hold: the document has finished loading, and its address lies under the app
    // scheme's localhost origin.
    const auto ready = run(window, "return document.readyState === 'complete' && "
                                   "location.href.startsWith('app://localhost/');");
    return ready && *ready == true;
  });
}

} // namespace page_shell_test
