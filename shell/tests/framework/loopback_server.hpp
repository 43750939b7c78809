// A one-page HTTP server on 127.0.0.1 for pages of another origin; it records the query texts of
// requests to "/report".
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace framework_test {

class LoopbackServer {
public:
  // `on_report` runs on the server's thread after each report.
  LoopbackServer(std::string page, std::function<void()> on_report);
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  std::string url(const std::string& path) const;
  std::vector<std::string> reports() const;

private:
  void serve();
  void answer(int client);

  std::string page_;
  std::function<void()> on_report_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_ = false;
  mutable std::mutex mutex_;
  std::vector<std::string> reports_;
  std::thread thread_;
};

} // namespace framework_test
