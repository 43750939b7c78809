/*
 * Turns a page's "__CHANNEL__:<n>" argument into a Channel and forwards each channel call to the
 * page's link, which does the queueing and room keeping. A channel without a link reports the page
 * as gone.
 */
#include <charconv>
#include <utility>

#include "framework/framework.hpp"
#include "framework/page_link.hpp"

namespace framework {
namespace {

constexpr std::string_view channel_prefix = "__CHANNEL__:";

// Only the prefix followed by decimal digits and nothing else gives a number: "__CHANNEL__:42"
// gives 42, while empty, trailing or out-of-range digits give none.
std::optional<std::uint64_t> channel_number(std::string_view text) {
  if (!text.starts_with(channel_prefix)) {
    return std::nullopt;
  }
  const auto digits = text.substr(channel_prefix.size());
  std::uint64_t number = 0;
  const auto* end = digits.data() + digits.size();
  const auto [last, error] = std::from_chars(digits.data(), end, number);
  if (digits.empty() || error != std::errc{} || last != end) {
    return std::nullopt;
  }
  return number;
}

} // namespace

Channel::Channel(std::shared_ptr<PageLink> page, std::uint64_t id)
    : page_(std::move(page)), id_(id) {}

bool Channel::send(std::string bytes) const {
  return page_ && page_->push({PageMessage::Kind::channel, id_, true, std::move(bytes)});
}

PageRoom Channel::room() const {
  return page_ ? page_->room() : PageRoom::gone;
}

std::uint64_t Channel::when_room(std::function<void()> on_room) const {
  if (page_) {
    return page_->when_room(std::move(on_room));
  }
  // With no link there is nothing to wait for, so the waiter runs at once.
  on_room();
  return 0;
}

void Channel::forget_room_waiter(std::uint64_t waiter) const {
  if (page_) {
    page_->forget_room_waiter(waiter);
  }
}

std::expected<Channel, Error> Invocation::channel(std::string_view argument_text) const {
  const auto number = channel_number(argument_text);
  if (!number) {
    // The text is quoted as JSON with invalid UTF-8 replaced, so writing it into the message
    // cannot throw.
    return std::unexpected(
        Error{ErrorCode::invalid_argument,
              "invalid channel value " +
                  Json(argument_text).dump(-1, ' ', false, Json::error_handler_t::replace) +
                  ", expected a text of the form \"__CHANNEL__:<number>\""});
  }
  return Channel(page, *number);
}

} // namespace framework
