/*
 * Turns a CollectorRequest into one HTTP call to the collector and folds every outcome into a
 * CollectorAnswer: a JSON document or exactly one CollectorError. `collector_request` checks the
 * snapshot, builds the URL, the token header and the optional JSON body, and sends through the
 * shared client. It then sorts the result in a fixed order: transport failure, 401, body read,
 * status, and finally parsing. `ipc_call` is the POST form the other link files use, built on a
 * snapshot copy taken when it starts.
 */
#include "host/link/collector_request.hpp"

#include <nlohmann/json.hpp>

#include "host/state.hpp"
#include "text/json_reader.hpp"
#include "text/text.hpp"

#include <string_view>

namespace host {

namespace {

// A refused connection reads as the collector being away, a failed or oversized body as a bad
// body, and either time-out as a transport failure flagged `timed_out`; anything else is a plain
// transport failure.
CollectorError failure_of(const net::Failure& failure) {
  switch (failure.kind) {
  case net::FailureKind::connect:
    return {CollectorFailure::unavailable};
  case net::FailureKind::body:
  case net::FailureKind::too_large:
    return {CollectorFailure::bad_body};
  case net::FailureKind::timeout:
  case net::FailureKind::inactivity:
    return {.kind = CollectorFailure::transport, .timed_out = true};
  case net::FailureKind::other:
    break;
  }
  return {CollectorFailure::transport};
}

} // namespace

CollectorAnswer parse_collector_answer(std::string_view text) {
  // A blank body such as " \r\n" is a success carrying JSON null, not a parse error.
  if (text::trim_white_space(text).empty()) {
    return nlohmann::json(nullptr);
  }
  // The decoder dropped the one byte-order mark an answer may carry; the parser would skip another.
  if (text.starts_with("\xEF\xBB\xBF")) {
    return std::unexpected(CollectorError{CollectorFailure::bad_body});
  }
  auto document = text::read_json(text);
  if (!document) {
    return std::unexpected(CollectorError{CollectorFailure::bad_body});
  }
  return std::move(*document);
}

async::Task<CollectorAnswer> collector_request(CollectorRequest request) {
  if (!request.snapshot.valid) {
    co_return std::unexpected(CollectorError{CollectorFailure::unavailable});
  }
  net::Request http;
  http.method = request.method;
  http.url = collector_base_url(request.snapshot, request.path);
  // Rounded up, so a fraction is never cut: 1,500,000 ns becomes 2 ms.
  http.timeout = std::chrono::ceil<std::chrono::milliseconds>(request.timeout);
  // A token that a header cannot carry fails the build, not the collector.
  if (!http.headers.append("X-IPC-Token", request.snapshot.token)) {
    co_return std::unexpected(CollectorError{CollectorFailure::transport});
  }
  if (request.body) {
    // Compact output, and invalid UTF-8 in strings is replaced instead of making the dump throw.
    http.body = request.body->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    (void)http.headers.append("Content-Type", "application/json");
  }
  auto sent = co_await request.client.send(std::move(http));
  if (!sent) {
    co_return std::unexpected(failure_of(sent.error()));
  }
  const auto status = sent->status();
  // Checked before the body is read, so a 401 answer's body is never read.
  if (status == 401) {
    co_return std::unexpected(CollectorError{CollectorFailure::unauthorized});
  }
  // Read before the status check, so a non-2xx answer whose body fails to read reports the read
  // failure, not the status.
  auto text = co_await sent->read_text(collector_body_limit);
  if (!text) {
    co_return std::unexpected(failure_of(text.error()));
  }
  if (status < 200 || status > 299) {
    co_return std::unexpected(CollectorError{CollectorFailure::status, status});
  }
  co_return parse_collector_answer(*text);
}

async::Task<CollectorAnswer> ipc_call(const HostState& state, std::string path,
                                      std::optional<nlohmann::json> body) {
  // A local copy, so the reference the request holds stays valid across the await even if the
  // stored snapshot is replaced meanwhile.
  const auto snapshot = state.link().collector_snapshot();
  CollectorRequest request{.timeout = post_timeout,
                           .method = "POST",
                           .client = state.client(),
                           .snapshot = snapshot,
                           .path = std::move(path),
                           .body = std::move(body)};
  auto answer = co_await collector_request(std::move(request));
  co_return answer;
}

} // namespace host
