// The test side of the page probe (page_probe_module.cpp): runs scripts in the pages of the real
// shell's web views and reads their load history.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace page_shell_test {

using Json = nlohmann::json;

class PageProbe {
public:
  // Waits up to `limit` for the port file that the shell's probe writes, then connects.
  static std::expected<PageProbe, std::string> connect(const std::filesystem::path& port_file,
                                                       std::chrono::seconds limit);
  PageProbe(PageProbe&& other) noexcept;
  PageProbe& operator=(PageProbe&&) = delete;
  PageProbe(const PageProbe&) = delete;
  ~PageProbe();

  // Runs `body` as the body of an async function in the page of the web view whose top-level
  // X window is `window`; answers its return value (awaited) as JSON, or the script's error.
  std::expected<Json, std::string> run(std::int64_t window, std::string_view body);
  // "started <uri>", "committed <uri>", "finished <uri>", ... of that view, oldest first.
  std::expected<Json, std::string> loads(std::int64_t window);
  // [{"window": <xid>, "uri": ...}] for every web view of the shell.
  std::expected<Json, std::string> views();
  // Runs `action` (an async function body) inside the handler of a real click on the page, so
  // that it acts with the user's gesture (clipboard, pop-ups); answers what it returned.
  std::expected<Json, std::string> run_on_click(std::int64_t window, std::string_view action);
  // Waits until the view shows a loaded page of the app scheme.
  bool wait_for_app_page(std::int64_t window, std::chrono::seconds limit);

private:
  explicit PageProbe(int socket) : socket_(socket) {}
  std::expected<Json, std::string> request(const Json& message);

  int socket_ = -1;
  std::string pending_;
};

} // namespace page_shell_test
