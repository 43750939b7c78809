// The development collector: serves the shell on 127.0.0.1 until interrupted.
//   dev-collector [--ipc <file>] [--token <text>] [--bind <pid>=<wxid>]...
//                 [--recognize <window id>=<customer wxid> --title <chat title>]
// Without --ipc the descriptor goes to "$LOCALAPPDATA/VornikWin/ipc.json". With --recognize (and
// exactly one --bind, the window's process) it reads that chat as the customer's every few
// seconds, as the collector's periodic check does, and answers that chat's recent messages. An
// upgrade check is answered as checking, then up to date; a draft generation for that customer
// ends ready with the draft the development backend holds for it.
#include "collector_peer.hpp"
#include "draft_generation.hpp"
#include "recognition.hpp"
#include "upgrade_check.hpp"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

std::filesystem::path default_ipc_json() {
  const char* base = std::getenv("LOCALAPPDATA");
  const std::filesystem::path folder =
      base ? std::filesystem::path(base) / "VornikWin" : "VornikWin";
  return folder / "ipc.json";
}

std::string random_token() {
  std::random_device device;
  std::string token;
  for (int i = 0; i < 4; ++i) {
    char part[9];
    std::snprintf(part, sizeof part, "%08x", device());
    token += part;
  }
  return token;
}

constexpr int recognition_period_seconds = 5;
// The installed client's version as the collector reports it: the shell's own.
constexpr const char* installed_client_version = "1.7.23";
// The draft the development backend holds as generated from the recognised customer's chat.
constexpr const char* generated_draft_session = "clientgen-session-1001";
constexpr const char* generated_draft_registry = "clientgen-1001";

// What the recognised customer and the work account said over the last days, as the chat
// reader would have collected it.
std::vector<dev_collector::ChatMessage> demo_chat(const std::string& account,
                                                  const std::string& customer) {
  const auto now = std::time(nullptr);
  const auto hours_ago = [now](int hours) { return static_cast<std::int64_t>(now) - hours * 3600; };
  return {
      {hours_ago(70), "incoming", 1, "上次的护手霜还有吗？", 7001, customer},
      {hours_ago(69), "outgoing", 1, "有的，玫瑰香型和白茶香型都有货", 7002, account},
      {hours_ago(69), "incoming", 3, "", 7003, customer},
      {hours_ago(26), "incoming", 1, "那先来两支玫瑰的，周末收货", 7004, customer},
      {hours_ago(25), "outgoing", 1, "好的，周六给您安排发出", 7005, account},
  };
}

[[noreturn]] void usage() {
  std::fprintf(stderr,
               "usage: dev-collector [--ipc <file>] [--token <text>] [--bind <pid>=<wxid>]..."
               " [--recognize <window id>=<wxid> --title <text>]\n");
  std::exit(2);
}

// "<left>=<right>" with both sides non-empty.
std::pair<std::string, std::string> split_pair(const std::string& value) {
  const auto equals = value.find('=');
  if (equals == std::string::npos || equals == 0 || equals + 1 == value.size()) {
    usage();
  }
  return {value.substr(0, equals), value.substr(equals + 1)};
}

} // namespace

int main(int argc, char** argv) {
  std::filesystem::path ipc_json = default_ipc_json();
  std::string token = random_token();
  std::vector<std::pair<std::uint32_t, std::string>> bindings;
  std::optional<std::pair<std::string, std::string>> recognized;
  std::string title;
  for (int i = 1; i < argc; ++i) {
    const std::string_view flag = argv[i];
    if (i + 1 >= argc) {
      usage();
    }
    const std::string value = argv[++i];
    if (flag == "--ipc") {
      ipc_json = value;
    } else if (flag == "--token") {
      token = value;
    } else if (flag == "--bind") {
      auto [pid, wxid] = split_pair(value);
      bindings.emplace_back(std::stoul(pid), std::move(wxid));
    } else if (flag == "--recognize") {
      recognized = split_pair(value);
    } else if (flag == "--title") {
      title = value;
    } else {
      usage();
    }
  }

  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  // Blocked before any thread starts, so only sigwait below receives them.
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  dev_collector::CollectorPeer peer(ipc_json, token);
  dev_collector::play_upgrade_checks(peer, installed_client_version);
  for (const auto& [pid, wxid] : bindings) {
    peer.bind(pid, wxid);
  }
  std::printf("dev-collector on 127.0.0.1:%u, descriptor %s\n", peer.port(), ipc_json.c_str());
  std::fflush(stdout);

  std::optional<dev_collector::ChatRecognition> chat;
  if (recognized) {
    if (bindings.size() != 1) {
      usage();
    }
    chat = dev_collector::ChatRecognition{.hwnd = std::stoll(recognized->first),
                                          .pid = bindings.front().first,
                                          .account = bindings.front().second,
                                          .epoch = "dev-" + random_token().substr(0, 8),
                                          .wxid = recognized->second,
                                          .title = title};
    peer.set_recent_chat(chat->account, chat->wxid, demo_chat(chat->account, chat->wxid));
  }
  dev_collector::play_draft_generations(peer, {.customer_wxid = chat ? chat->wxid : "",
                                               .session_id = generated_draft_session,
                                               .registry_id = generated_draft_registry});
  const timespec period{.tv_sec = recognition_period_seconds, .tv_nsec = 0};
  for (std::int64_t seq = 1;; ++seq) {
    if (chat) {
      dev_collector::announce_recognition(peer, *chat, seq);
    }
    // A time-out (or an interruption) goes on with the next run.
    if (sigtimedwait(&stop_signals, nullptr, &period) >= 0) {
      return 0;
    }
  }
}
