/*
 * Sends HTTP/1.1 requests over plain TCP or TLS with Boost.Beast and OpenSSL, keeping finished
 * keep-alive connections in a pool per origin. `Client::send` parses the URL, takes an idle pooled
 * connection or opens a new one, and hands it to an `Exchange`. The exchange writes the request
 * and reads the response head, and the `Response` then pulls body pieces through it. One deadline
 * from the request's timeout bounds connecting, writing and reading. A connection goes back to the
 * pool only when its body was read to the end with nothing left over; a failure drops it.
 */
#include "net/http_syntax.hpp"
#include "net/net.hpp"
#include "net/private_socket.hpp"
#include "net/url.hpp"
#include "text/text.hpp"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>

#include <map>
#include <mutex>
#include <variant>

namespace net {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;
using async::Clock;
using boost::system::error_code;
using Deadline = std::optional<Clock::time_point>;

namespace {

// Each body piece holds at most this many bytes, and each connection's read buffer reserves as
// much.
constexpr std::size_t chunk_capacity = 64 * 1024;
// A larger head fails the read.
constexpr std::uint32_t head_limit = 64 * 1024;
// Past this many idle connections for one origin, `put` keeps no more.
constexpr std::size_t idle_per_origin = 8;

auto with_error(error_code& error) {
  return asio::redirect_error(asio::use_awaitable, error);
}

// The first comes from a `tcp_stream` expiry, the second is the system's own time-out.
bool is_timeout(const error_code& error) {
  return error == beast::error::timeout || error == asio::error::timed_out;
}

// A time-out beats the phase: a connect that ran out of time is reported as `timeout`, not
// `connect`.
Failure failure(FailureKind phase, const error_code& error) {
  return {is_timeout(error) ? FailureKind::timeout : phase, error.message()};
}

bool expired(Deadline deadline) {
  return deadline && Clock::now() >= *deadline;
}

Failure timed_out() {
  return {FailureKind::timeout, "time-out"};
}

// Ordered by the defaulted comparison to key the pool's map; `tls` is part of the key, so plain
// and TLS connections to one host and port are never mixed.
struct Origin {
  bool tls = false;
  std::string host;
  std::uint16_t port = 0;
  auto operator<=>(const Origin&) const = default;
};

using PlainStream = beast::tcp_stream;
using TlsStream = beast::ssl_stream<beast::tcp_stream>;

struct Connection {
  explicit Connection(PlainStream tcp) : stream(std::in_place_type<PlainStream>, std::move(tcp)) {
    reserve_reads();
  }
  Connection(PlainStream tcp, ssl::context& tls)
      : stream(std::in_place_type<TlsStream>, std::move(tcp), tls) {
    reserve_reads();
  }

  std::variant<PlainStream, TlsStream> stream;
  // Bytes read past the message being parsed.
  beast::flat_buffer buffer;

  // Beast sizes each socket read by the buffer's free capacity (512 bytes at the least).
  void reserve_reads() { buffer.reserve(chunk_capacity); }

  beast::tcp_stream& tcp() {
    return std::visit([](auto& s) -> beast::tcp_stream& { return beast::get_lowest_layer(s); },
                      stream);
  }

  // The limit for every following operation; none waits until the task is cancelled.
  void expire_at(Deadline deadline) {
    if (deadline)
      tcp().expires_at(*deadline);
    else
      tcp().expires_never();
  }

  // An idle connection that turned readable was closed by the peer or got bytes nobody asked for;
  // either way it cannot carry another exchange.
  bool still_idle() {
    // Leftover buffered bytes belong to no request.
    if (buffer.size() != 0)
      return false;
    // Bytes already decrypted inside OpenSSL do not show on the socket to `poll`.
    if (auto* tls = std::get_if<TlsStream>(&stream); tls && SSL_pending(tls->native_handle()) > 0)
      return false;
    pollfd descriptor{tcp().socket().native_handle(), POLLIN, 0};
    // A zero timeout makes `poll` answer at once. Only 0 means no event; readable data, a hang-up
    // or a failing call (-1) all count as not idle.
    return ::poll(&descriptor, 1, 0) == 0;
  }
};

// Holds idle connections by origin behind one mutex. Each method declares `stale` before taking
// the lock, so the dropped connections are destroyed, and closed, only after the lock is released.
class Pool {
public:
  std::unique_ptr<Connection> take(const Origin& origin) {
    std::vector<std::unique_ptr<Connection>> stale;
    std::lock_guard lock(mutex_);
    drop_stale_locked(stale);
    const auto found = idle_.find(origin);
    if (found == idle_.end())
      return nullptr;
    auto connection = std::move(found->second.back());
    found->second.pop_back();
    if (found->second.empty())
      idle_.erase(found);
    return connection;
  }

  void put(const Origin& origin, std::unique_ptr<Connection> connection) {
    std::vector<std::unique_ptr<Connection>> stale;
    std::lock_guard lock(mutex_);
    drop_stale_locked(stale);
    auto& connections = idle_[origin];
    // At the limit the connection is not kept; it closes when the parameter is destroyed, after
    // the lock.
    if (connections.size() < idle_per_origin)
      connections.push_back(std::move(connection));
  }

private:
  // Moves every idle connection that can carry no more exchanges into `stale`, whatever its
  // origin: one whose origin is never used again (an old collector's port) would otherwise stay
  // open, half closed, for the life of the process. Closed by the caller once the lock is let go.
  void drop_stale_locked(std::vector<std::unique_ptr<Connection>>& stale) {
    for (auto entry = idle_.begin(); entry != idle_.end();) {
      auto& connections = entry->second;
      for (auto& connection : connections)
        if (!connection->still_idle())
          stale.push_back(std::move(connection));
      std::erase(connections, nullptr);
      entry = connections.empty() ? idle_.erase(entry) : std::next(entry);
    }
  }

  std::mutex mutex_;
  std::map<Origin, std::vector<std::unique_ptr<Connection>>> idle_;
};

std::expected<void, Failure> expect_peer(TlsStream& stream, const std::string& host) {
  SSL* handle = stream.native_handle();
  error_code not_an_address;
  // Fails, leaving `not_an_address` set, when `host` is a name rather than an IP literal.
  asio::ip::make_address(host, not_an_address);
  // Server names go into SNI and the name check; IP literals are checked against the
  // certificate's IP addresses and are never sent as SNI.
  const bool set = not_an_address
                       ? SSL_set_tlsext_host_name(handle, host.c_str()) == 1 &&
                             SSL_set1_host(handle, host.c_str()) == 1
                       : X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(handle), host.c_str()) == 1;
  if (!set)
    return std::unexpected(Failure{FailureKind::connect, "cannot set the expected peer"});
  return {};
}

async::Task<std::expected<std::vector<tcp::endpoint>, Failure>>
resolve(async::Executor executor, const Origin& origin, Deadline deadline) {
  error_code error;
  const auto address = asio::ip::make_address(origin.host, error);
  if (!error)
    co_return std::vector{tcp::endpoint(address, origin.port)};
  tcp::resolver resolver(executor);
  auto lookup = resolver.async_resolve(origin.host, std::to_string(origin.port), with_error(error));
  tcp::resolver::results_type results;
  if (deadline) {
    // Races the lookup against the deadline; index 1 means the sleep finished first, and the
    // lookup's result is not awaited.
    auto outcome = co_await async::select(std::move(lookup), async::sleep_until(*deadline));
    if (outcome.index() == 1)
      co_return std::unexpected(timed_out());
    results = std::get<0>(std::move(outcome));
  } else {
    results = co_await std::move(lookup);
  }
  if (error)
    co_return std::unexpected(failure(FailureKind::connect, error));
  std::vector<tcp::endpoint> endpoints;
  for (const auto& entry : results)
    endpoints.push_back(entry.endpoint());
  co_return endpoints;
}

// Skipped from the caller's headers; host and content-length are written here instead.
bool written_by_client(std::string_view name) {
  return name == "host" || name == "content-length" || name == "transfer-encoding" ||
         name == "connection";
}

http::request<http::string_body> to_message(Request request, const Url& url) {
  http::request<http::string_body> message;
  message.version(11);
  message.method_string(request.method);
  message.target(url.target);
  // Lower-case like the caller's names, so that the whole head is written one way.
  message.set("host", url.authority());
  for (const auto& [name, value] : request.headers.entries())
    if (!written_by_client(name))
      message.insert(name, value);
  if (request.body) {
    message.body() = std::move(*request.body);
    message.set("content-length", std::to_string(message.body().size()));
  }
  return message;
}

bool is_informational(unsigned status) {
  // Interim heads such as 100 Continue or 103 are skipped. 101 ends the loop, because after it the
  // connection no longer speaks HTTP.
  return status >= 100 && status < 200 && status != 101;
}

} // namespace

// Carries one request and its response on one connection. `connection_` becomes null after `fail`
// or `finish`, and `complete_` tells a finished exchange from a failed one.
class Exchange {
public:
  Exchange(std::shared_ptr<Pool> pool, Origin origin, std::unique_ptr<Connection> connection,
           Deadline deadline)
      : pool_(std::move(pool)), origin_(std::move(origin)), connection_(std::move(connection)),
        deadline_(deadline) {}

  async::Task<std::expected<void, Failure>> send(http::request<http::string_body> message) {
    if (expired(deadline_))
      co_return fail(timed_out());
    // The same absolute deadline covers the write and every head read that follows.
    connection_->expire_at(deadline_);
    error_code error;
    co_await std::visit(
        [&](auto& stream) { return http::async_write(stream, message, with_error(error)); },
        connection_->stream);
    if (error)
      co_return fail(failure(FailureKind::other, error));
    do {
      // A parser reads one message only, so each interim head gets a fresh one.
      parser_ = std::make_unique<Parser>();
      parser_->header_limit(head_limit);
      parser_->body_limit(boost::none);
      // A HEAD answer has no body, whatever its content-length says.
      parser_->skip(message.method_string() == "HEAD");
      co_await std::visit(
          [&](auto& stream) {
            return http::async_read_header(stream, connection_->buffer, *parser_,
                                           with_error(error));
          },
          connection_->stream);
      if (error)
        co_return fail(failure(FailureKind::other, error));
    } while (is_informational(parser_->get().result_int()));

    const auto& head = parser_->get();
    status_ = static_cast<std::uint16_t>(head.result_int());
    for (const auto& field : head)
      (void)headers_.append(field.name_string(), field.value());
    // Some heads have no body to follow, such as a HEAD answer or one with a content-length of 0.
    // These finish the exchange at once, which can return the connection to the pool.
    if (parser_->is_done())
      finish();
    co_return std::expected<void, Failure>{};
  }

  std::uint16_t status() const { return status_; }
  // As the head announced it; nothing for a chunked or close-delimited body.
  std::optional<std::uint64_t> content_length() const {
    const auto length = parser_ ? parser_->content_length() : boost::none;
    return length ? std::optional(*length) : std::nullopt;
  }
  const Headers& headers() const { return headers_; }

  async::Task<std::expected<std::optional<std::string>, Failure>> next_chunk(Deadline idle) {
    if (complete_)
      co_return std::nullopt;
    if (!connection_)
      co_return std::unexpected(Failure{FailureKind::other, "the exchange already failed"});
    // The idle deadline governs only when it falls before the overall one. With idle in 5 s and
    // overall in 30 s, the timer is set to the idle deadline, and its expiry is reported as
    // `inactivity`. The timer is set once per call, not once per read.
    const bool idle_first = idle && (!deadline_ || *idle < *deadline_);
    connection_->expire_at(idle_first ? idle : deadline_);
    std::string piece;
    for (;;) {
      if (parser_->is_done()) {
        finish();
        co_return std::nullopt;
      }
      // The parser writes the body straight into the piece, which is handed on as it is.
      const auto room = piece_room();
      // Sizes the piece without filling it; the parser writes the bytes.
      piece.resize_and_overwrite(room, [](char*, std::size_t size) { return size; });
      auto& body = parser_->get().body();
      body.data = piece.data();
      body.size = room;
      error_code error;
      co_await std::visit(
          [&](auto& stream) {
            return http::async_read_some(stream, connection_->buffer, *parser_, with_error(error));
          },
          connection_->stream);
      // `buffer_body` lowers `size` by each byte it writes, so the difference is the bytes
      // received.
      const auto received = room - parser_->get().body().size;
      // The piece's room ran out, which only means this piece is full.
      if (error == http::error::need_buffer)
        error = {};
      if (error && idle_first && is_timeout(error))
        co_return fail(Failure{FailureKind::inactivity, error.message()});
      if (error)
        co_return fail(failure(FailureKind::body, error));
      // A read that yielded no body bytes, such as one that parsed only a chunk's size line, loops
      // for another read.
      if (received > 0) {
        // Bytes this read left in the buffer fill the rest of the room without another socket
        // read.
        piece.resize(received + parse_buffered(piece.data() + received, room - received));
        // A small piece of a stream should not hold a whole read's memory while it waits.
        if (piece.size() < room / 2)
          piece.shrink_to_fit();
        co_return piece;
      }
    }
  }

private:
  using Parser = http::response_parser<http::buffer_body>;

  // Dropping the connection closes it instead of pooling it; the next `next_chunk` then answers
  // that the exchange failed.
  std::unexpected<Failure> fail(Failure failure) {
    connection_.reset();
    return std::unexpected(std::move(failure));
  }

  // Body bytes that the read buffer already holds, parsed into `room` bytes at `into` without a
  // socket read: a read stops at every chunk, and each further read would cost a trip through
  // the executor. A fault or a cut element is left for the next read to meet.
  std::size_t parse_buffered(char* into, std::size_t room) {
    auto& body = parser_->get().body();
    body.data = into;
    body.size = room;
    auto& buffer = connection_->buffer;
    // Stops when the room is full, the buffer is empty or the message is done.
    while (body.size > 0 && buffer.size() > 0 && !parser_->is_done()) {
      error_code error;
      const auto used = parser_->put(buffer.data(), error);
      buffer.consume(used);
      // Zero bytes used means the parser needs more than the buffer holds.
      if (error || used == 0)
        break;
    }
    return room - body.size;
  }

  // What is left of a body with a known length, else one full read.
  std::size_t piece_room() const {
    // With 100 bytes left, the piece is 100 bytes. A chunked body, one of unknown length, or one
    // with at least 64 KiB left gets a full chunk.
    const auto remaining = parser_->content_length_remaining();
    return remaining && *remaining < chunk_capacity ? static_cast<std::size_t>(*remaining)
                                                    : chunk_capacity;
  }

  void finish() {
    complete_ = true;
    // Only a keep-alive connection with no bytes past the message is reused. Its timer is cleared
    // first, so an old deadline cannot fire while it waits idle. Otherwise the reset closes it.
    if (parser_->keep_alive() && connection_->buffer.size() == 0) {
      connection_->expire_at(std::nullopt);
      pool_->put(origin_, std::move(connection_));
    }
    connection_.reset();
  }

  std::shared_ptr<Pool> pool_;
  Origin origin_;
  std::unique_ptr<Connection> connection_;
  Deadline deadline_;
  std::unique_ptr<Parser> parser_;
  std::uint16_t status_ = 0;
  Headers headers_;
  bool complete_ = false;
};

Response::Response() = default;
Response::Response(std::unique_ptr<Exchange> exchange) : exchange_(std::move(exchange)) {}
Response::Response(Response&&) noexcept = default;
Response& Response::operator=(Response&&) noexcept = default;
Response::~Response() = default;

std::uint16_t Response::status() const {
  return exchange_->status();
}

const Headers& Response::headers() const {
  return exchange_->headers();
}

async::Task<std::expected<std::optional<std::string>, Failure>>
Response::next_chunk(std::optional<Clock::time_point> idle_deadline) {
  return exchange_->next_chunk(idle_deadline);
}

async::Task<std::expected<std::string, Failure>>
Response::read_bytes(std::optional<std::size_t> limit) {
  const auto announced = exchange_->content_length();
  // An announced length over the limit fails before any body is read: for example, a limit of 1000
  // and a content-length of 2000.
  if (limit && announced && *announced > *limit)
    co_return std::unexpected(Failure{FailureKind::too_large, "answer body over its limit"});
  std::string body;
  for (;;) {
    auto piece = co_await exchange_->next_chunk(std::nullopt);
    if (!piece)
      co_return std::unexpected(std::move(piece.error()));
    if (!*piece)
      co_return body;
    // The rest stays unread; an unfinished exchange never goes back to the pool.
    if (limit && (*piece)->size() > *limit - body.size())
      co_return std::unexpected(Failure{FailureKind::too_large, "answer body over its limit"});
    // `body` never exceeds `limit`, so `*limit - body.size()` above cannot wrap; with a limit of
    // 1000 and 900 bytes held, a piece of 101 fails. The first piece is moved in whole, which
    // saves a copy.
    if (body.empty())
      body = std::move(**piece);
    else
      body += **piece;
  }
}

async::Task<std::expected<std::string, Failure>>
Response::read_text(std::optional<std::size_t> limit) {
  auto bytes = co_await read_bytes(limit);
  if (!bytes)
    co_return bytes;
  co_return decode_text(*bytes);
}

std::string Response::decode_text(std::string_view body) const {
  // The charset comes from the content-type header and is handed to the decoder as found.
  const auto charset = content_type_charset(headers().find("content-type").value_or(""));
  return text::decode_text(body, charset.value_or(""));
}

// Holds what all copies of a client share: the executor, one TLS context for every connection, and
// the pool.
struct Client::Impl {
  explicit Impl(async::Executor executor) : executor(std::move(executor)) {}

  async::Task<std::expected<std::unique_ptr<Connection>, Failure>> connect(const Origin& origin,
                                                                           Deadline deadline) {
    if (expired(deadline))
      co_return std::unexpected(timed_out());
    auto endpoints = co_await resolve(executor, origin, deadline);
    if (!endpoints)
      co_return std::unexpected(std::move(endpoints.error()));
    PlainStream tcp(executor);
    if (deadline)
      tcp.expires_at(*deadline);
    // Starts as a failure, so an empty endpoint list fails the connect.
    error_code error = asio::error::host_not_found;
    for (const auto& endpoint : *endpoints) {
      // An endpoint whose socket cannot be opened is skipped.
      error = open_private_socket(tcp.socket(), endpoint);
      if (error)
        continue;
      co_await tcp.async_connect(endpoint, with_error(error));
      // A time-out stops the loop: the one deadline on the stream is spent for every later
      // endpoint too.
      if (!error || is_timeout(error))
        break;
    }
    if (error)
      co_return std::unexpected(failure(FailureKind::connect, error));
    if (!origin.tls)
      co_return std::make_unique<Connection>(std::move(tcp));

    auto connection = std::make_unique<Connection>(std::move(tcp), tls);
    auto& stream = std::get<TlsStream>(connection->stream);
    // The expected peer is set before the handshake, which checks the certificate against it.
    if (auto peer = expect_peer(stream, origin.host); !peer)
      co_return std::unexpected(std::move(peer.error()));
    co_await stream.async_handshake(ssl::stream_base::client, with_error(error));
    if (error)
      co_return std::unexpected(failure(FailureKind::connect, error));
    co_return connection;
  }

  async::Executor executor;
  ssl::context tls{ssl::context::tls_client};
  // Each exchange holds the pool too, so it can return its connection even after the client is
  // gone.
  std::shared_ptr<Pool> pool = std::make_shared<Pool>();
};

std::expected<Client, std::string> Client::create(async::Executor executor,
                                                  ClientSettings settings) {
  // OpenSSL's clean-up at exit would tear its state down under tasks that still hold a client
  // while the process ends; the first initialisation decides, so it comes before any context.
  [[maybe_unused]] static const bool no_cleanup_at_exit =
      OPENSSL_init_ssl(OPENSSL_INIT_NO_ATEXIT, nullptr) == 1;
  try {
    auto impl = std::make_shared<Impl>(std::move(executor));
    error_code error;
    impl->tls.set_default_verify_paths(error);
    if (error)
      return std::unexpected("system certificate store: " + error.message());
    impl->tls.set_verify_mode(ssl::verify_peer);
    if (!settings.extra_ca_pem.empty()) {
      impl->tls.add_certificate_authority(asio::buffer(settings.extra_ca_pem), error);
      if (error)
        return std::unexpected("extra certificate authority: " + error.message());
    }
    return Client(std::move(impl));
  } catch (const boost::system::system_error& error) {
    return std::unexpected(std::string(error.what()));
  }
}

async::Task<std::expected<Response, Failure>> Client::send(Request request) const {
  // A copy of the shared state keeps it alive through the suspensions, even if the client is
  // destroyed meanwhile.
  const auto impl = impl_;
  if (!is_token(request.method))
    co_return std::unexpected(Failure{FailureKind::other, "invalid HTTP method"});
  const auto url = parse_url(request.url, request.query);
  if (!url)
    co_return std::unexpected(Failure{FailureKind::other, "invalid URL"});
  // Computed once, so connecting, writing and reading all share one budget.
  const Deadline deadline =
      request.timeout ? Deadline(async::deadline_after(*request.timeout)) : std::nullopt;
  Origin origin{url->tls, url->host, url->port};

  auto connection = impl->pool->take(origin);
  if (!connection) {
    auto made = co_await impl->connect(origin, deadline);
    if (!made)
      co_return std::unexpected(std::move(made.error()));
    connection = std::move(*made);
  }
  auto exchange =
      std::make_unique<Exchange>(impl->pool, std::move(origin), std::move(connection), deadline);
  auto sent = co_await exchange->send(to_message(std::move(request), *url));
  if (!sent)
    co_return std::unexpected(std::move(sent.error()));
  co_return Response(std::move(exchange));
}

} // namespace net
