#include "collector_peer.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <condition_variable>
#include <csignal>
#include <deque>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <stdexcept>
#include <thread>

namespace dev_collector {

namespace {

using Json = nlohmann::json;

// Owns one descriptor and closes it on destruction; moving leaves -1 behind so only one owner ever
// closes it, and assignment is deleted.
class Socket {
public:
  explicit Socket(int fd) : fd_(fd) {}
  Socket(Socket&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Socket& operator=(Socket&&) = delete;
  ~Socket() {
    if (fd_ >= 0) {
      ::close(fd_);
    }
  }
  int get() const { return fd_; }

private:
  int fd_;
};

// ASCII-only lowering: bytes outside A–Z, including UTF-8 bytes, pass through unchanged, which is
// enough for header names.
std::string lower(std::string_view text) {
  std::string out(text);
  std::ranges::transform(out, out.begin(), [](unsigned char c) {
    return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  });
  return out;
}

// 64 random bits as exactly 16 lowercase hex digits; the 17th byte holds the terminator.
std::string new_boot_id() {
  std::random_device device;
  std::uniform_int_distribution<std::uint64_t> draw;
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(draw(device)));
  return text;
}

// Any status without a phrase here, e.g. a scripted 500, is sent with the reason "Status".
const char* reason_of(int status) {
  switch (status) {
  case 200:
    return "OK";
  case 204:
    return "No Content";
  case 401:
    return "Unauthorized";
  case 404:
    return "Not Found";
  default:
    return "Status";
  }
}

// A non-empty `raw` is sent verbatim, so a script can send malformed or partial bytes. Otherwise
// Content-Length always comes from the body, e.g. status 200 with body "{}" gives "HTTP/1.1 200
// OK\r\nContent-Length: 2\r\n\r\n{}".
std::string http_answer(const Scripted& answer) {
  if (!answer.raw.empty()) {
    return answer.raw;
  }
  std::string out = "HTTP/1.1 " + std::to_string(answer.status) + " " + reason_of(answer.status) +
                    "\r\nContent-Length: " + std::to_string(answer.body.size()) + "\r\n";
  if (!answer.content_type.empty()) {
    out += "Content-Type: " + answer.content_type + "\r\n";
  }
  return out + "\r\n" + answer.body;
}

// Only the body is set; status, content type and the rest keep Scripted's defaults.
Scripted json_answer(const Json& document) {
  return Scripted{.body = document.dump()};
}

// A query member's value as written, e.g. "5" for "since" of "/local/events?since=5&wait=25".
std::optional<std::string_view> query_value(std::string_view target, std::string_view name) {
  const auto query_at = target.find('?');
  if (query_at == std::string_view::npos) {
    return std::nullopt;
  }
  for (auto rest = target.substr(query_at + 1); !rest.empty();) {
    // With no '&' left, find gives npos and min turns it into the rest's size, so the last pair is
    // taken whole and remove_prefix empties the rest.
    const auto end = std::min(rest.find('&'), rest.size());
    const auto pair = rest.substr(0, end);
    rest.remove_prefix(std::min(end + 1, rest.size()));
    // The '=' must follow the name directly, so "sinceX=1" or a bare "since" never match "since";
    // the first matching pair wins.
    if (pair.starts_with(name) && pair.size() > name.size() && pair[name.size()] == '=') {
      return pair.substr(name.size() + 1);
    }
  }
  return std::nullopt;
}

// The whole value must be a number: "5x", "" or "-" give none, while "-3" is accepted.
std::optional<std::int64_t> query_number(std::string_view target, std::string_view name) {
  const auto value = query_value(target, name);
  if (!value) {
    return std::nullopt;
  }
  std::int64_t number = 0;
  const auto [end_at, error] =
      std::from_chars(value->data(), value->data() + value->size(), number);
  if (error != std::errc() || end_at != value->data() + value->size()) {
    return std::nullopt;
  }
  return number;
}

// Percent- and plus-decoded; none when absent.
std::optional<std::string> query_text(std::string_view target, std::string_view name) {
  const auto encoded = query_value(target, name);
  if (!encoded) {
    return std::nullopt;
  }
  std::string value;
  // Example: "a+b%21" decodes to "a b!". A '%' without two hex digits after it, as in "%zz" or a
  // trailing "%4", is kept literally.
  for (std::size_t at = 0; at < encoded->size(); ++at) {
    unsigned int byte = 0;
    const char* digits = encoded->data() + at + 1;
    if ((*encoded)[at] == '+') {
      value += ' ';
    } else if ((*encoded)[at] == '%' && at + 2 < encoded->size() &&
               std::from_chars(digits, digits + 2, byte, 16).ptr == digits + 2) {
      value += static_cast<char>(byte);
      at += 2;
    } else {
      value += (*encoded)[at];
    }
  }
  return value;
}

// Seconds since the Unix epoch by the system clock; recent_chat_document measures its day window
// from this.
std::int64_t now_seconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Reads requests of one keep-alive connection.
class RequestReader {
public:
  // buffer_ keeps any bytes read past one request, so pipelined requests on the same connection
  // are parsed in turn.
  explicit RequestReader(int fd) : fd_(fd) {}

  // None when the connection ends or fails before a full request, or when the request line lacks
  // two spaces. For "GET /local/state HTTP/1.1" the method is the text before the first space and
  // the target the text between the first and last spaces.
  std::optional<Received> next() {
    const auto head_end = fill_until("\r\n\r\n");
    if (!head_end) {
      return std::nullopt;
    }
    Received request;
    const std::string_view head(buffer_.data(), *head_end);
    const auto line_end = std::min(head.find("\r\n"), head.size());
    const auto request_line = head.substr(0, line_end);
    const auto first_space = request_line.find(' ');
    const auto last_space = request_line.rfind(' ');
    if (first_space == std::string_view::npos || last_space <= first_space) {
      return std::nullopt;
    }
    request.method = std::string(request_line.substr(0, first_space));
    request.target =
        std::string(request_line.substr(first_space + 1, last_space - first_space - 1));
    std::size_t content_length = 0;
    // Header lines without a colon are skipped; leading spaces and tabs of a value are trimmed,
    // trailing ones are kept.
    for (auto rest = head.substr(std::min(line_end + 2, head.size())); !rest.empty();) {
      const auto end = std::min(rest.find("\r\n"), rest.size());
      const auto line = rest.substr(0, end);
      rest.remove_prefix(std::min(end + 2, rest.size()));
      const auto colon = line.find(':');
      if (colon == std::string_view::npos) {
        continue;
      }
      auto value = line.substr(colon + 1);
      while (value.starts_with(' ') || value.starts_with('\t')) {
        value.remove_prefix(1);
      }
      request.headers.emplace_back(line.substr(0, colon), value);
      if (lower(line.substr(0, colon)) == "content-length") {
        std::from_chars(value.data(), value.data() + value.size(), content_length);
      }
    }
    // The extra 4 bytes drop the blank-line marker itself, leaving the body at the front of the
    // buffer.
    buffer_.erase(0, *head_end + 4);
    // Only Content-Length sizes the body; without it the body is empty and any following bytes are
    // read as the next request.
    while (buffer_.size() < content_length) {
      if (!fill()) {
        return std::nullopt;
      }
    }
    request.body = buffer_.substr(0, content_length);
    buffer_.erase(0, content_length);
    return request;
  }

private:
  std::optional<std::size_t> fill_until(std::string_view marker) {
    for (;;) {
      if (const auto at = buffer_.find(marker); at != std::string::npos) {
        return at;
      }
      if (!fill()) {
        return std::nullopt;
      }
    }
  }

  // False on end of stream or on error, which is also what the destructor's shutdown causes, so a
  // worker blocked here returns and its next() gives none.
  bool fill() {
    char chunk[4096];
    const auto got = ::recv(fd_, chunk, sizeof chunk, 0);
    if (got <= 0) {
      return false;
    }
    buffer_.append(chunk, static_cast<std::size_t>(got));
    return true;
  }

  int fd_;
  std::string buffer_;
};

// One event of the long-poll feed; seq comes from last_seq, so within one boot it strictly
// increases from 1.
struct FeedEvent {
  std::int64_t seq;
  std::string type;
  Json payload;
};

} // namespace

// Matches names case-insensitively, first match wins; an absent header and an empty value both
// give "".
std::string Received::header(std::string_view name) const {
  const auto wanted = lower(name);
  for (const auto& [key, value] : headers) {
    if (lower(key) == wanted) {
      return value;
    }
  }
  return {};
}

// The target up to '?', or the whole target when there is no query.
std::string Received::path() const {
  return target.substr(0, target.find('?'));
}

struct CollectorPeer::Impl {
  // SIGPIPE is ignored for the whole process so a write to a closed connection returns an error
  // rather than ending it. The accept thread starts last, once the port is known.
  Impl(std::filesystem::path ipc_json, std::string token)
      : ipc_json(std::move(ipc_json)), token(std::move(token)), listener(listen_on_loopback()),
        boot_id(new_boot_id()) {
    std::signal(SIGPIPE, SIG_IGN);
    sockaddr_in address{};
    socklen_t length = sizeof address;
    ::getsockname(listener.get(), reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    acceptor = std::thread([this] { accept_loop(); });
  }

  // Shutting down every open connection unblocks workers in recv, notify wakes polls, stalls and
  // slow sends, and shutting the listener makes accept fail. The acceptor is joined before the
  // workers so no worker is added while they are being joined.
  ~Impl() {
    {
      std::lock_guard lock(mutex);
      stopping = true;
      for (const int fd : open_connections) {
        ::shutdown(fd, SHUT_RDWR);
      }
    }
    changed.notify_all();
    ::shutdown(listener.get(), SHUT_RDWR);
    acceptor.join();
    for (auto& worker : workers) {
      worker.join();
    }
  }

  static Socket listen_on_loopback() {
    Socket socket(::socket(AF_INET, SOCK_STREAM, 0));
    const int reuse = 1;
    ::setsockopt(socket.get(), SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Throws out of the constructor, so no peer exists without a listening socket.
    if (::bind(socket.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(socket.get(), 64) != 0) {
      throw std::runtime_error("cannot listen on 127.0.0.1");
    }
    return socket;
  }

  // stopping is checked under the mutex after accept, so a connection accepted during shutdown is
  // closed unserved. connection_count counts every accepted connection, not the ones still open,
  // and each worker thread is kept until destruction.
  void accept_loop() {
    for (;;) {
      const int fd = ::accept(listener.get(), nullptr, nullptr);
      std::lock_guard lock(mutex);
      if (fd < 0 || stopping) {
        if (fd >= 0) {
          ::close(fd);
        }
        return;
      }
      ++connection_count;
      open_connections.push_back(fd);
      workers.emplace_back([this, fd] { serve(Socket(fd)); });
    }
  }

  // The connection ends when reading fails, when answer_to gives none, after a slow answer, or
  // after a raw answer.
  void serve(Socket connection) {
    RequestReader reader(connection.get());
    while (auto request = reader.next()) {
      std::function<void()> after_answer;
      const auto answer = answer_to(*request, after_answer);
      if (!answer) {
        break;
      }
      // A slow answer closes the connection afterwards and its after_answer never runs.
      if (answer->byte_pause > std::chrono::milliseconds(0)) {
        send_slowly(connection.get(), http_answer(*answer), answer->byte_pause);
        break;
      }
      send_all(connection.get(), http_answer(*answer));
      if (after_answer) {
        after_answer();
      }
      // Raw bytes have no known framing, so nothing further is read on that connection.
      if (!answer->raw.empty()) {
        break;
      }
    }
    // The fd leaves open_connections while `connection` still holds it open, so the destructor
    // never shuts down a descriptor number the system has already reused.
    std::lock_guard lock(mutex);
    std::erase(open_connections, connection.get());
  }

  // Resumes after partial writes and stops silently on the first error.
  static void send_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
      const auto written = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (written <= 0) {
        return;
      }
      bytes.remove_prefix(static_cast<std::size_t>(written));
    }
  }

  // Gives up when the peer stops or the other side has gone.
  void send_slowly(int fd, std::string_view bytes, std::chrono::milliseconds pause) {
    for (const char byte : bytes) {
      if (::send(fd, &byte, 1, MSG_NOSIGNAL) != 1) {
        return;
      }
      std::unique_lock lock(mutex);
      if (changed.wait_for(lock, pause, [this] { return stopping; })) {
        return;
      }
    }
  }

  // None: the connection is to be closed without an answer.
  // `after_answer` is set to what runs once the answer has been sent.
  std::optional<Scripted> answer_to(const Received& request, std::function<void()>& after_answer) {
    std::unique_lock lock(mutex);
    received.push_back(request);
    const auto path = request.path();
    if (auto scripted = take_script(path)) {
      if (scripted->stall) {
        // Holds the connection open without an answer until the peer is destroyed; the wait
        // releases the mutex meanwhile.
        changed.wait(lock, [this] { return stopping; });
        return std::nullopt;
      }
      return scripted;
    }
    if (request.header("X-IPC-Token") != token) {
      return Scripted{.status = 401, .body = R"({"ok":false,"error":"unauthorized"})"};
    }
    if (request.method == "GET" && path == "/local/state") {
      return json_answer(state_document());
    }
    if (request.method == "GET" && path == "/local/bindings") {
      return json_answer(bindings_document());
    }
    if (request.method == "GET" && path == "/local/events") {
      // The lock is passed on so the long poll can release it while waiting.
      return json_answer(poll(lock, request.target));
    }
    if (request.method == "GET" && path == "/local/read_recent_chat") {
      return json_answer(recent_chat_document(request.target));
    }
    if (request.method == "POST" && path == "/local/cred") {
      return json_answer(credential_answer(request.body));
    }
    // Every POST under /local/ other than /local/cred is answered ok. A registered handler runs
    // only after the answer has been sent, on the worker thread and outside the mutex; a body that
    // fails to parse reaches it as null JSON.
    if (request.method == "POST" && path.starts_with("/local/")) {
      if (const auto handler = post_handlers.find(path); handler != post_handlers.end()) {
        after_answer = [run = handler->second,
                        body = Json::parse(request.body, nullptr, false)]() mutable {
          run(body.is_discarded() ? Json() : body);
        };
      }
      return json_answer(Json{{"ok", true}});
    }
    return Scripted{.status = 404, .body = R"({"ok":false,"error":"not_found"})"};
  }

  // Queued once-answers are served in order before any always-answer; an emptied queue stays in
  // the map and falls through to scripted_always.
  std::optional<Scripted> take_script(const std::string& path) {
    if (const auto once = scripted_once.find(path);
        once != scripted_once.end() && !once->second.empty()) {
      auto answer = std::move(once->second.front());
      once->second.pop_front();
      return answer;
    }
    if (const auto always = scripted_always.find(path); always != scripted_always.end()) {
      return always->second;
    }
    return std::nullopt;
  }

  Json state_document() const {
    return Json{{"boot_id", boot_id},
                {"generation", generation},
                {"readiness", readiness},
                {"recognize", recognize}};
  }

  Json bindings_document() const {
    Json members = Json::object();
    // PID keys become decimal strings, e.g. 4242 gives "4242".
    for (const auto& [pid, wxid] : bindings) {
      members[std::to_string(pid)] = Json{{"wxid", wxid}};
    }
    return Json{{"bindings", members}};
  }

  // The wait is capped by poll_hold: wait=60 with the default 25 s hold blocks at most 25 s, and
  // no wait parameter returns at once. next_since is always last_seq, and a pending reset is
  // reported to the first poll that sees it and then cleared.
  Json poll(std::unique_lock<std::mutex>& lock, std::string_view target) {
    const auto since = query_number(target, "since").value_or(0);
    const auto wait = std::chrono::seconds(query_number(target, "wait").value_or(0));
    const auto hold = std::min<std::chrono::milliseconds>(wait, poll_hold);
    changed.wait_for(lock, hold, [&] {
      return stopping || reset_pending ||
             std::ranges::any_of(feed, [since](const FeedEvent& e) { return e.seq > since; });
    });
    Json events = Json::array();
    for (const auto& event : feed) {
      if (event.seq > since) {
        events.push_back(
            Json{{"seq", event.seq}, {"type", event.type}, {"payload", event.payload}});
      }
    }
    Json answer{{"events", events}, {"next_since", last_seq}};
    if (std::exchange(reset_pending, false)) {
      answer["reset"] = true;
    }
    return answer;
  }

  // The chat's messages of the last `days` days, at most `limit` of them (the newest).
  Json recent_chat_document(std::string_view target) const {
    const auto account = query_text(target, "account");
    const auto peer = query_text(target, "peer");
    const auto days = query_number(target, "days");
    const auto limit = query_number(target, "limit");
    if (!account || !peer || !days || !limit || *days < 1 || *limit < 1) {
      return Json{{"ok", false}, {"error", "bad_request"}};
    }
    const auto now = now_seconds();
    const auto since = now - *days * 24 * 60 * 60;
    std::vector<const ChatMessage*> window;
    if (const auto chat = recent_chats.find({*account, *peer}); chat != recent_chats.end()) {
      for (const auto& message : chat->second) {
        if (message.ts >= since) {
          window.push_back(&message);
        }
      }
    }
    const auto kept = std::min<std::size_t>(window.size(), static_cast<std::size_t>(*limit));
    Json messages = Json::array();
    // With kept equal to window.size() this starts at 0; with kept 0 the loop body never runs.
    for (auto at = window.size() - kept; at < window.size(); ++at) {
      const auto& message = *window[at];
      messages.push_back(Json{{"ts", message.ts},
                              {"direction", message.direction},
                              {"local_type", message.local_type},
                              {"text", message.text},
                              {"server_id", message.server_id},
                              {"sender_wxid", message.sender_wxid}});
    }
    return Json{{"ok", true},           {"schema", 1},         {"account", *account},
                {"peer", *peer},        {"count", kept},       {"fetched_at", now},
                {"window_days", *days}, {"messages", messages}};
  }

  // "set" raises the generation and returns the new value; "clear" only reports whether
  // expected_generation equals the current one (generation 3, expected 3 gives cleared true) and
  // never changes it.
  Json credential_answer(const std::string& body) {
    const auto request = Json::parse(body, nullptr, false);
    const auto action = request.is_object() ? request.value("action", "") : "";
    if (action == "set") {
      return Json{{"ok", true}, {"generation", ++generation}, {"cleared", false}};
    }
    if (action == "clear") {
      const auto expected = request.value("expected_generation", Json());
      const bool cleared =
          expected.is_number_integer() && expected.get<std::int64_t>() == generation;
      return Json{{"ok", true}, {"generation", generation}, {"cleared", cleared}};
    }
    return Json{{"ok", false}, {"error", "bad_request"}};
  }

  Json descriptor_document() const {
    Json document{{"port", port},
                  {"token", token},
                  {"boot_id", boot_id},
                  {"generation", generation},
                  {"endpoints",
                   {"/local/state", "/local/bindings", "/local/events", "/local/cred",
                    "/local/draftgen", "/local/media", "/local/perf", "/local/upgrade",
                    "/local/cancel", "/local/read_recent_chat"}},
                  {"contracts",
                   {{"chat_read", 1},
                    {"contacts_index", 1},
                    {"events", 1},
                    {"draftgen", 1},
                    {"media", 1},
                    {"perf", 1},
                    {"upgrade", 1}}}};
    // Overrides replace top-level members wholesale, port and token included, so a test can
    // publish a descriptor that points elsewhere.
    for (const auto& [name, value] : descriptor_overrides.items()) {
      document[name] = value;
    }
    return document;
  }

  // Writing a temporary file and renaming it over the descriptor lets readers see either the old
  // or the new file whole. Callers hold the mutex.
  void write_descriptor() const {
    std::filesystem::create_directories(ipc_json.parent_path());
    const auto temporary = std::filesystem::path(ipc_json).concat(".peer.tmp");
    std::ofstream(temporary, std::ios::binary | std::ios::trunc) << descriptor_document().dump();
    std::filesystem::rename(temporary, ipc_json);
  }

  const std::filesystem::path ipc_json;
  const std::string token;
  Socket listener;
  std::uint16_t port = 0;

  mutable std::mutex mutex;
  std::condition_variable changed;
  bool stopping = false;
  std::string boot_id;
  // Raised by "set" on /local/cred, replaced by set_generation and zeroed by restart.
  std::int64_t generation = 0;
  Json descriptor_overrides = Json::object();
  Json readiness{
      {"recognize", true}, {"draftgen", true}, {"media", true}, {"perf", true}, {"upgrade", true}};
  Json recognize = Json::object();
  std::map<std::uint32_t, std::string> bindings;
  std::map<std::pair<std::string, std::string>, std::vector<ChatMessage>> recent_chats;
  // Never trimmed; each poll scans the whole feed.
  std::deque<FeedEvent> feed;
  std::int64_t last_seq = 0;
  // Set by push_reset and consumed by the next poll that answers.
  bool reset_pending = false;
  std::chrono::milliseconds poll_hold = std::chrono::seconds(25);
  std::map<std::string, std::deque<Scripted>> scripted_once;
  std::map<std::string, Scripted> scripted_always;
  std::map<std::string, std::function<void(const Json&)>> post_handlers;
  // Every request ever parsed, in arrival order across all connections.
  std::vector<Received> received;
  int connection_count = 0;
  std::vector<int> open_connections;
  std::thread acceptor;
  std::vector<std::thread> workers;
};

CollectorPeer::CollectorPeer(std::filesystem::path ipc_json, std::string token)
    : impl_(std::make_unique<Impl>(std::move(ipc_json), std::move(token))) {
  // Written only after the server listens, so the file never names a port that is not accepting
  // yet.
  write_descriptor();
}

CollectorPeer::~CollectorPeer() = default;

std::uint16_t CollectorPeer::port() const {
  return impl_->port;
}
const std::string& CollectorPeer::token() const {
  return impl_->token;
}

std::string CollectorPeer::boot_id() const {
  // Locked because restart replaces the boot id while workers may read it.
  std::lock_guard lock(impl_->mutex);
  return impl_->boot_id;
}

nlohmann::json CollectorPeer::descriptor() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->descriptor_document();
}

void CollectorPeer::set_descriptor_member(const std::string& name, nlohmann::json value) {
  std::lock_guard lock(impl_->mutex);
  impl_->descriptor_overrides[name] = std::move(value);
}

void CollectorPeer::write_descriptor() const {
  std::lock_guard lock(impl_->mutex);
  impl_->write_descriptor();
}

// Starts a new boot: a new boot id, generation 0, an empty feed and seq back to 0, then rewrites
// the descriptor. Bindings, chats, scripts and readiness are kept, and polls woken here keep
// waiting unless events, a reset or shutdown come.
void CollectorPeer::restart() {
  {
    std::lock_guard lock(impl_->mutex);
    impl_->boot_id = new_boot_id();
    impl_->generation = 0;
    impl_->feed.clear();
    impl_->last_seq = 0;
    impl_->write_descriptor();
  }
  impl_->changed.notify_all();
}

void CollectorPeer::set_readiness(nlohmann::json readiness) {
  std::lock_guard lock(impl_->mutex);
  impl_->readiness = std::move(readiness);
}

void CollectorPeer::set_recognize(nlohmann::json recognize) {
  std::lock_guard lock(impl_->mutex);
  impl_->recognize = std::move(recognize);
}

void CollectorPeer::set_generation(std::int64_t generation) {
  std::lock_guard lock(impl_->mutex);
  impl_->generation = generation;
}

void CollectorPeer::bind(std::uint32_t pid, std::string wxid) {
  std::lock_guard lock(impl_->mutex);
  impl_->bindings.insert_or_assign(pid, std::move(wxid));
}

void CollectorPeer::unbind(std::uint32_t pid) {
  std::lock_guard lock(impl_->mutex);
  impl_->bindings.erase(pid);
}

void CollectorPeer::set_recent_chat(std::string account, std::string peer,
                                    std::vector<ChatMessage> messages) {
  // Sorted before taking the lock; messages with equal ts may end up in any order.
  std::ranges::sort(messages, {}, &ChatMessage::ts);
  std::lock_guard lock(impl_->mutex);
  impl_->recent_chats.insert_or_assign({std::move(account), std::move(peer)}, std::move(messages));
}

// The first event after construction or restart gets seq 1.
void CollectorPeer::push_event(std::string type, nlohmann::json payload) {
  {
    std::lock_guard lock(impl_->mutex);
    impl_->feed.push_back({++impl_->last_seq, std::move(type), std::move(payload)});
  }
  impl_->changed.notify_all();
}

void CollectorPeer::push_reset() {
  {
    std::lock_guard lock(impl_->mutex);
    impl_->reset_pending = true;
  }
  impl_->changed.notify_all();
}

void CollectorPeer::set_poll_hold(std::chrono::milliseconds limit) {
  std::lock_guard lock(impl_->mutex);
  impl_->poll_hold = limit;
}

// Queued per path, whatever the method, and used up one request at a time.
void CollectorPeer::script_once(std::string path, Scripted answer) {
  std::lock_guard lock(impl_->mutex);
  impl_->scripted_once[std::move(path)].push_back(std::move(answer));
}

void CollectorPeer::script_always(std::string path, Scripted answer) {
  std::lock_guard lock(impl_->mutex);
  impl_->scripted_always.insert_or_assign(std::move(path), std::move(answer));
}

// Drops both kinds of script for the path; POST handlers are untouched.
void CollectorPeer::clear_script(const std::string& path) {
  std::lock_guard lock(impl_->mutex);
  impl_->scripted_always.erase(path);
  impl_->scripted_once.erase(path);
}

// Replaces any earlier handler for the same path; a request already answered keeps the handler it
// captured.
void CollectorPeer::on_post(std::string path,
                            std::function<void(const nlohmann::json& body)> handler) {
  std::lock_guard lock(impl_->mutex);
  impl_->post_handlers.insert_or_assign(std::move(path), std::move(handler));
}

// A copy, so it can be used after the lock is released.
std::vector<Received> CollectorPeer::requests() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->received;
}

std::vector<Received> CollectorPeer::requests_to(std::string_view path) const {
  std::vector<Received> matching;
  for (auto& request : requests()) {
    // Compares the path without its query, so "/local/events?since=5" matches "/local/events".
    if (request.path() == path) {
      matching.push_back(std::move(request));
    }
  }
  return matching;
}

int CollectorPeer::connections() const {
  // All connections accepted so far, closed ones included.
  std::lock_guard lock(impl_->mutex);
  return impl_->connection_count;
}

} // namespace dev_collector
