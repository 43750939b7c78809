// The development collector: serves the shell on 127.0.0.1 until interrupted.
//   dev-collector [--ipc <file>] [--token <text>] [--bind <pid>=<wxid>]...
// Without --ipc the descriptor goes to "$LOCALAPPDATA/VornikWin/ipc.json".
#include "collector_peer.hpp"

#include <csignal>
#include <cstdio>
#include <cstdlib>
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

[[noreturn]] void usage() {
  std::fprintf(stderr,
               "usage: dev-collector [--ipc <file>] [--token <text>] [--bind <pid>=<wxid>]...\n");
  std::exit(2);
}

} // namespace

int main(int argc, char** argv) {
  std::filesystem::path ipc_json = default_ipc_json();
  std::string token = random_token();
  std::vector<std::pair<std::uint32_t, std::string>> bindings;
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
      const auto equals = value.find('=');
      if (equals == std::string::npos || equals == 0 || equals + 1 == value.size()) {
        usage();
      }
      bindings.emplace_back(std::stoul(value.substr(0, equals)), value.substr(equals + 1));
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
  for (auto& [pid, wxid] : bindings) {
    peer.bind(pid, std::move(wxid));
  }
  std::printf("dev-collector on 127.0.0.1:%u, descriptor %s\n", peer.port(), ipc_json.c_str());
  std::fflush(stdout);

  int received = 0;
  sigwait(&stop_signals, &received);
  return 0;
}
