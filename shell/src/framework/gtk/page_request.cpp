/*
 * Turns a page's raw message into the id its answer goes to and, when it can be read, the command
 * and its arguments. The head's token is checked before anything else is trusted.
 */
#include "framework/gtk/page_request.hpp"

#include "text/json_reader.hpp"

namespace framework::gtk {

std::optional<PageRequest> read_page_request(std::string_view text, std::string_view token) {
  // Without a newline, head_end is npos and the whole text is read as the head. There is then no
  // body, so `call` stays empty and the page is answered with an error.
  const auto head_end = text.find('\n');
  const auto head = text::read_json(text.substr(0, head_end));
  if (!head || !head->is_object()) {
    return std::nullopt;
  }
  const auto given_token = head->find("token");
  const auto id = head->find("id");
  if (given_token == head->end() || !given_token->is_string() ||
      given_token->get_ref<const std::string&>() != token || id == head->end() ||
      !id->is_number_unsigned()) {
    return std::nullopt;
  }
  PageRequest request{.answer_id = id->get<std::uint64_t>(), .call = std::nullopt};
  auto body = head_end == std::string_view::npos ? std::nullopt
                                                 : text::read_json(text.substr(head_end + 1));
  if (body && body->is_object() && body->contains("cmd") && (*body)["cmd"].is_string()) {
    auto args = body->contains("args") ? std::move((*body)["args"]) : Json::object();
    request.call = PageCall{(*body)["cmd"].get<std::string>(), std::move(args)};
  }
  return request;
}

} // namespace framework::gtk
