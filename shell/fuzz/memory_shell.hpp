// The shell's managed states and page commands on the in-memory framework, with sidebar
// "sidebar-42" of chat process 42 (window 4200, account "wxid_a") listening for host events. The
// collector's snapshot and the backend origin name a loopback port that refuses connections, so
// requests fail at once instead of reaching anything.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "async/async.hpp"
#include "fuzz_support.hpp"
#include "host/state.hpp"
#include "main/commands.hpp"
#include "main/host_link.hpp"
#include "memory_app.hpp"
#include "shell/options.hpp"
#include "shell/state.hpp"
#include "shell/whitelist.hpp"
#include "win/memory/memory_window_system.hpp"

namespace fuzz {

// A loopback port bound for the life of the object and never listened on: connections to it are
// refused at once, and no other program can take it meanwhile.
class RefusingPort {
public:
  RefusingPort() : socket_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    FUZZ_CHECK(socket_ >= 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    FUZZ_CHECK(::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0);
    FUZZ_CHECK(::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) == 0);
    port_ = ntohs(address.sin_port);
  }
  RefusingPort(const RefusingPort&) = delete;
  RefusingPort& operator=(const RefusingPort&) = delete;
  ~RefusingPort() { ::close(socket_); }

  std::uint16_t port() const { return port_; }

private:
  int socket_;
  std::uint16_t port_ = 0;
};

struct MemoryShell {
  static constexpr const char* label = "sidebar-42";

  MemoryShell() {
    const auto port = refusing.port();
    options->backend_origin_arg = "http://127.0.0.1:" + std::to_string(port);
    framework::Builder builder;
    builder.manage(shell_state);
    startup::manage_host(builder, host_state);
    builder.manage(options);
    builder.manage<win::WindowSystem>(windows);
    builder.manage(std::make_shared<shell::WhitelistStore>(shell::Whitelist{
        .wxids = {"wxid_a"}, .enabled = true, .status = shell::WhitelistStatus::loaded}));
    builder.invoke_handler(startup::command_handler(
        {.runtime = runtime, .host = host_state, .shell = shell_state, .options = options}));
    app = std::make_unique<framework_test::MemoryApp>(std::move(builder));

    snapshot.port = port;
    snapshot.token = "collector-token";
    snapshot.boot_id = "boot-1";
    snapshot.endpoints = {"/local/state"};
    snapshot.contracts = {{"chat_read", 1}, {"contacts_index", 1}, {"events", 1}};
    snapshot.readiness = {{"recognize", true}};
    snapshot.recognize = {{"4200", Json{{"state", "ok"},
                                        {"hwnd", 4200},
                                        {"pid", 42},
                                        {"seq", 3},
                                        {"account", "wxid_a"},
                                        {"recognitionEpoch", "e1"}}}};
    snapshot.recognition_epochs = {{"4200", "e1"}};
    snapshot.bindings = {{42, "wxid_a"}};
    snapshot.valid = true;
    sidebar_handle = windows->add_window({.pid = 1});
    reset();
  }

  // Back to the starting point after an input: the snapshot as it was, the sidebar's window and
  // entry (an input may have closed them) and a new page, so that the message log starts empty.
  void reset() {
    app->backend.pump();
    host_state->link().store_snapshot(snapshot);
    if (!app->app.window(label)) {
      app->window(label);
    }
    auto entry = shell::new_sidebar_entry(label, 42, false, 1, concurrency::real_clock());
    entry.target_hwnd = 4200;
    entry.sidebar_hwnd = sidebar_handle;
    entry.wxid = "wxid_a";
    shell_state->sidebars.put(label, std::move(entry));
    app->backend.reload_page(label);
    FUZZ_CHECK(app->backend.listen(label, "toolbar:host").answer.get().ok);
  }

  // Every event and answer that reached the page carries JSON that reads back.
  void check_page_messages() const {
    for (const auto& message : app->backend.page_log(label)) {
      if (message.kind != framework::PageMessage::Kind::channel) {
        FUZZ_CHECK(text::read_json(message.data).has_value());
      }
    }
  }

  PerUserFolder folder;
  RefusingPort refusing;
  // Never destroyed, as the program's: tasks an input left running may still use it at exit.
  async::Runtime& runtime = *new async::Runtime();
  std::shared_ptr<shell::Options> options = std::make_shared<shell::Options>();
  std::shared_ptr<shell::ShellState> shell_state =
      std::make_shared<shell::ShellState>(shell::ToolbarPrefs{});
  std::shared_ptr<host::HostState> host_state = std::make_shared<host::HostState>(runtime);
  std::shared_ptr<win::memory::MemoryWindowSystem> windows =
      std::make_shared<win::memory::MemoryWindowSystem>();
  std::unique_ptr<framework_test::MemoryApp> app;
  records::CollectorSnapshot snapshot;
  win::Handle sidebar_handle{};
};

} // namespace fuzz
