/*
 * Runs the chat window program as a child through ChatWindowProcess, passing the rect as --x, --y,
 * --width and --height, and turns each ChatWindow action into a text command.
 */
#include "process_chat_window.hpp"

#include <stdexcept>

#include "chat_window_process.hpp"

namespace win_test {
namespace {

class ProcessChatWindow final : public ChatWindow {
public:
  ProcessChatWindow(const std::string& image, win::Rect rect)
      : process_({"--x", std::to_string(rect.left), "--y", std::to_string(rect.top), "--width",
                  std::to_string(rect.width()), "--height", std::to_string(rect.height())},
                 image) {}

  win::Handle window() const override { return process_.window(); }
  std::uint32_t pid() const override { return process_.pid(); }
  void minimise() override { run("iconify"); }
  void restore() override { run("restore"); }
  void raise() override { run("raise"); }

private:
  // Each command must be answered "ok"; any other answer is thrown with the command's name in
  // front.
  void run(const std::string& command) {
    if (const auto answer = process_.command(command); answer != "ok") {
      throw std::runtime_error(command + ": " + answer);
    }
  }

  ChatWindowProcess process_;
};

} // namespace

std::unique_ptr<ChatWindow> start_process_chat_window(const std::string& image, win::Rect rect) {
  return std::make_unique<ProcessChatWindow>(image, rect);
}

} // namespace win_test
