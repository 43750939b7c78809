/*
 * Runs a scriptable HTTP/1.1 test server on 127.0.0.1. The constructor binds a listener on a
 * kernel-chosen port, loads an optional TLS identity into an SSL_CTX, and starts an acceptor
 * thread that polls the listener and a wake pipe. Each accepted socket gets its own worker thread,
 * which wraps it in a Stream (handshaking first under TLS), parses requests one by one, records a
 * copy under the shared mutex and hands the Stream to the handler as a Peer. Destruction sets the
 * stopping flag, wakes and joins the acceptor, shuts down the connections still open so blocked
 * reads return, and then joins the workers.
 */
#include "loopback_server.hpp"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <deque>
#include <stdexcept>
#include <thread>

namespace net_test {

namespace {

// Move-only owner of a descriptor; a negative value, from a failed socket or accept call, is held
// but never closed.
class Socket {
public:
  explicit Socket(int fd) : fd_(fd) {}
  // The moved-from object is left at -1 so that only one destructor closes the descriptor;
  // declaring this move also removes the implicit copy.
  Socket(Socket&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  ~Socket() {
    if (fd_ >= 0)
      ::close(fd_);
  }
  int get() const { return fd_; }

private:
  int fd_;
};

// The zeroed address leaves sin_port at 0, so the kernel picks a free port, which port_of reads
// back afterwards.
Socket listen_on_loopback() {
  Socket socket(::socket(AF_INET, SOCK_STREAM, 0));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(socket.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(socket.get(), 64) != 0)
    throw std::runtime_error("cannot listen on 127.0.0.1");
  return socket;
}

std::uint16_t port_of(const Socket& socket) {
  sockaddr_in address{};
  socklen_t length = sizeof address;
  ::getsockname(socket.get(), reinterpret_cast<sockaddr*>(&address), &length);
  // getsockname fills the port in network byte order, so it is converted to host order before
  // being returned.
  return ntohs(address.sin_port);
}

struct SslContextFree {
  void operator()(SSL_CTX* context) const { SSL_CTX_free(context); }
};
struct SslFree {
  void operator()(SSL* ssl) const { SSL_free(ssl); }
};

// Parses the PEM certificate and key from memory BIOs. The context keeps its own references to
// whatever it accepts, so the local certificate, key and BIOs are released whether loading
// succeeded or not, and only then does a failure throw.
std::unique_ptr<SSL_CTX, SslContextFree> server_context(const Identity& identity) {
  std::unique_ptr<SSL_CTX, SslContextFree> context(SSL_CTX_new(TLS_server_method()));
  BIO* certificate_bio = BIO_new_mem_buf(identity.certificate_pem.data(),
                                         static_cast<int>(identity.certificate_pem.size()));
  BIO* key_bio =
      BIO_new_mem_buf(identity.key_pem.data(), static_cast<int>(identity.key_pem.size()));
  X509* certificate = PEM_read_bio_X509(certificate_bio, nullptr, nullptr, nullptr);
  EVP_PKEY* key = PEM_read_bio_PrivateKey(key_bio, nullptr, nullptr, nullptr);
  const bool ok = certificate && key && SSL_CTX_use_certificate(context.get(), certificate) == 1 &&
                  SSL_CTX_use_PrivateKey(context.get(), key) == 1;
  X509_free(certificate);
  EVP_PKEY_free(key);
  BIO_free(certificate_bio);
  BIO_free(key_bio);
  if (!ok)
    throw std::runtime_error("cannot load the test server identity");
  return context;
}

// A connection's byte stream, plain or TLS, with a read buffer for request parsing.
class Stream : public Peer {
public:
  // The TLS handshake runs here, blocking on the worker thread; plain streams keep handshake_ok_
  // at its default of true.
  Stream(Socket socket, SSL_CTX* tls) : socket_(std::move(socket)) {
    if (tls) {
      ssl_.reset(SSL_new(tls));
      SSL_set_fd(ssl_.get(), socket_.get());
      handshake_ok_ = SSL_accept(ssl_.get()) == 1;
    }
  }

  bool handshake_ok() const { return handshake_ok_; }

  // Loops because a single write may take only part of the bytes; on an error or a closed peer it
  // stops silently and leaves the rest unsent. MSG_NOSIGNAL covers the plain path, and the TLS
  // path relies on SIGPIPE being ignored in Impl.
  void send(std::string_view bytes) override {
    while (!bytes.empty()) {
      const auto written = ssl_
                               ? SSL_write(ssl_.get(), bytes.data(), static_cast<int>(bytes.size()))
                               : ::send(socket_.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (written <= 0)
        return;
      bytes.remove_prefix(static_cast<std::size_t>(written));
    }
  }

  // Returns nullopt when the peer closes or fails before a full head and body have arrived. For
  // "GET /a?b HTTP/1.1" the method is the text before the first space ("GET") and the target lies
  // between the first and the last space ("/a?b"), so the version is dropped.
  std::optional<ReceivedRequest> read_request() {
    const auto head_end = fill_until("\r\n\r\n");
    if (!head_end)
      return std::nullopt;
    ReceivedRequest request;
    std::string_view head(buffer_.data(), *head_end);
    const auto line_end = head.find("\r\n");
    const auto request_line = head.substr(0, line_end);
    const auto first_space = request_line.find(' ');
    const auto second_space = request_line.rfind(' ');
    request.method = std::string(request_line.substr(0, first_space));
    request.target =
        std::string(request_line.substr(first_space + 1, second_space - first_space - 1));
    std::size_t content_length = 0;
    // With no header lines after the request line, rest starts empty and the loop is skipped.
    for (auto rest = line_end == std::string_view::npos ? "" : head.substr(line_end + 2);
         !rest.empty();) {
      // The head is cut at the blank line, so its last header carries no CRLF; min turns npos into
      // the end of that line.
      const auto end = std::min(rest.find("\r\n"), rest.size());
      const auto line = rest.substr(0, end);
      rest = end == rest.size() ? "" : rest.substr(end + 2);
      const auto colon = line.find(':');
      auto value = line.substr(colon + 1);
      while (value.starts_with(' '))
        value.remove_prefix(1);
      request.headers.emplace_back(line.substr(0, colon), value);
      std::string lower(line.substr(0, colon));
      std::ranges::transform(lower, lower.begin(), [](unsigned char c) { return std::tolower(c); });
      // The name is matched case-insensitively, and a repeated Content-Length overwrites the
      // earlier value.
      if (lower == "content-length")
        content_length = std::stoul(std::string(value));
    }
    // Removes the head and its four-byte CRLFCRLF end, leaving any bytes that follow for the body
    // or a later request on the same connection.
    buffer_.erase(0, *head_end + 4);
    while (buffer_.size() < content_length)
      if (!fill())
        return std::nullopt;
    request.body = buffer_.substr(0, content_length);
    // Only this request's body is removed, so a pipelined next request stays in the buffer for the
    // next call.
    buffer_.erase(0, content_length);
    return request;
  }

  int descriptor() const { return socket_.get(); }

private:
  // Returns the offset at which the marker starts, scanning the whole buffer again after each
  // read.
  std::optional<std::size_t> fill_until(std::string_view marker) {
    for (;;) {
      if (const auto at = buffer_.find(marker); at != std::string::npos)
        return at;
      if (!fill())
        return std::nullopt;
    }
  }

  // Returns false on end of stream or on an error, and also once the destructor has shut the
  // socket down.
  bool fill() {
    char chunk[4096];
    const auto got = ssl_ ? SSL_read(ssl_.get(), chunk, sizeof chunk)
                          : ::recv(socket_.get(), chunk, sizeof chunk, 0);
    if (got <= 0)
      return false;
    buffer_.append(chunk, static_cast<std::size_t>(got));
    return true;
  }

  // Declared before ssl_, so it is destroyed after it: the SSL object is freed while its
  // descriptor is still open.
  Socket socket_;
  std::unique_ptr<SSL, SslFree> ssl_;
  bool handshake_ok_ = true;
  std::string buffer_;
};

} // namespace

struct LoopbackServer::Impl {
  Impl(Handler handler, std::optional<Identity> identity)
      : handler(std::move(handler)), listener(listen_on_loopback()) {
    // OpenSSL writes with write(2): a peer that hung up must not end the test process.
    std::signal(SIGPIPE, SIG_IGN);
    if (identity)
      tls = server_context(*identity);
    if (::pipe(wake) != 0)
      throw std::runtime_error("pipe");
    // Started last, since accept_loop uses the listener, the TLS context and the wake pipe, all of
    // which already exist at this point.
    acceptor = std::thread([this] { accept_loop(); });
  }

  ~Impl() {
    stopping = true;
    (void)!::write(wake[1], "x", 1);
    // After this join nothing adds to workers any more, so the loop below can walk that vector
    // without the mutex.
    acceptor.join();
    {
      std::lock_guard lock(mutex);
      // shutdown rather than close: each descriptor still belongs to its worker's Socket, and
      // shutting it down makes a blocked read return so that the worker leaves serve.
      for (const int fd : open_descriptors)
        ::shutdown(fd, SHUT_RDWR);
    }
    for (auto& worker : workers)
      worker.join();
    ::close(wake[0]);
    ::close(wake[1]);
  }

  void accept_loop() {
    for (;;) {
      pollfd watched[2] = {{listener.get(), POLLIN, 0}, {wake[0], POLLIN, 0}};
      ::poll(watched, 2, -1);
      if (stopping)
        return;
      // Both a wake and a failed accept lead back to poll; a failed accept simply continues.
      Socket accepted(::accept(listener.get(), nullptr, nullptr));
      if (accepted.get() < 0)
        continue;
      std::lock_guard lock(mutex);
      // Numbers run 1, 2, 3 in accept order under the mutex, matching what connections() reports.
      const int number = ++accepted_count;
      open_descriptors.push_back(accepted.get());
      // The lambda is mutable so that the captured Socket can be moved out of it into serve.
      workers.emplace_back([this, number, socket = std::move(accepted)]() mutable {
        serve(number, std::move(socket));
      });
    }
  }

  void serve(int number, Socket socket) {
    Stream stream(std::move(socket), tls.get());
    while (stream.handshake_ok() && !stopping) {
      auto request = stream.read_request();
      if (!request)
        break;
      request->connection = number;
      {
        std::lock_guard lock(mutex);
        // Recorded before the handler runs, so a test sees the request even when the handler
        // blocks or never answers.
        received.push_back(*request);
      }
      handler(stream, *request);
      if (stream.closing())
        break;
    }
    std::lock_guard lock(mutex);
    // The lock is declared after the stream, so it is released before the stream closes its
    // descriptor; the number leaves the list before it is closed, and the destructor never shuts
    // down a number the system may have reused.
    std::erase(open_descriptors, stream.descriptor());
  }

  Handler handler;
  Socket listener;
  std::unique_ptr<SSL_CTX, SslContextFree> tls;
  int wake[2] = {-1, -1};
  // Read by every thread without the mutex, hence atomic.
  std::atomic<bool> stopping = false;
  std::thread acceptor;
  // mutable so that the const accessors requests() and connections() can lock it.
  mutable std::mutex mutex;
  std::vector<std::thread> workers;
  std::vector<int> open_descriptors;
  // A deque: a vector's growth would stall every connection's thread while it moves tens of
  // thousands of records.
  std::deque<ReceivedRequest> received;
  int accepted_count = 0;
};

LoopbackServer::LoopbackServer(Handler handler, std::optional<Identity> tls)
    : impl_(std::make_unique<Impl>(std::move(handler), std::move(tls))) {}

LoopbackServer::~LoopbackServer() = default;

std::uint16_t LoopbackServer::port() const {
  return port_of(impl_->listener);
}

std::string LoopbackServer::url(std::string_view path) const {
  return (impl_->tls ? "https://127.0.0.1:" : "http://127.0.0.1:") + std::to_string(port()) +
         std::string(path);
}

std::vector<ReceivedRequest> LoopbackServer::requests() const {
  std::lock_guard lock(impl_->mutex);
  // Copies a snapshot under the lock, so callers can read it while workers go on appending.
  return {impl_->received.begin(), impl_->received.end()};
}

int LoopbackServer::connections() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->accepted_count;
}

// answer(200, "hello") gives "HTTP/1.1 200 Test\r\nContent-Length: 5\r\n\r\nhello"; extra_headers
// must carry their own CRLFs.
std::string answer(int status, std::string_view body, std::string_view extra_headers) {
  return "HTTP/1.1 " + std::to_string(status) +
         " Test\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" +
         std::string(extra_headers) + "\r\n" + std::string(body);
}

std::uint16_t closed_port() {
  // The listening socket is closed on return, so the port the kernel just assigned is left with
  // nothing listening on it.
  const auto socket = listen_on_loopback();
  return port_of(socket);
}

void Gate::open() {
  std::lock_guard lock(mutex_);
  // Set under the lock before notifying, so a waiter cannot check the flag and then miss the
  // wake-up.
  open_ = true;
  opened_.notify_all();
}

bool Gate::wait(std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  // The predicate covers spurious wake-ups and a gate that is already open; false means the limit
  // passed first. Nothing ever resets open_.
  return opened_.wait_for(lock, limit, [this] { return open_; });
}

} // namespace net_test
