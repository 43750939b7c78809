// A web process that turns on the shell (the modules in hostile/ attack the shared memory of
// every batch they get, and the shell's process through /proc) can neither resize nor write the
// memory that carries the page's channel bytes (the shell keeps sending through the same slots and
// the page receives every byte), nor reach the shell's descriptors.
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "framework/framework.hpp"
#include "framework/gtk/gtk_backend.hpp"
#include "page_assets.hpp"
#include "stream_hash.hpp"

namespace {

using framework::App;
using framework::Invocation;
using framework::Json;

// Several batches through every slot, each of pieces of its own bytes.
std::vector<std::string> pieces() {
  std::vector<std::string> pieces;
  for (int i = 0; i < 24; ++i) {
    std::string piece(300 * 1024, '\0');
    for (std::size_t at = 0; at < piece.size(); ++at) {
      piece[at] = static_cast<char>((i * 131 + at * 7 + at / 253) & 0xff);
    }
    pieces.push_back(std::move(piece));
  }
  return pieces;
}

constexpr const char* slot_page_script = R"JS(
window.addEventListener("load", async () => {
  const ipc = window.__HOST_IPC__;
  let hash = 0x811c9dc5;
  let length = 0;
  const channel = ipc.transformCallback((buffer) => {
    for (const byte of new Uint8Array(buffer)) hash = Math.imul(hash ^ byte, 16777619) >>> 0;
    length += buffer.byteLength;
  });
  const answer = await ipc.invoke("attacked_stream", { onChunk: `__CHANNEL__:${channel}` });
  await ipc.invoke("attack_report", { answer, length, hash, attack: window.__slotAttack ?? null });
});
)JS";

// Shows a page with `page_script` in a window of a shell whose web process loads the hostile
// modules, and gives what the page reports with "attack_report" (nothing when it reports nothing
// within a minute). Invocations of `command` are answered by `answer` on a thread of their own,
// any other is refused.
std::optional<Json> attack_report(const std::string& page_script, const std::string& command,
                                  std::function<void(Invocation)> answer) {
  std::mutex mutex;
  std::condition_variable arrived;
  std::optional<Json> report;
  std::vector<std::thread> workers;
  std::thread watcher;

  framework::Builder builder;
  builder.invoke_handler([&](const App& app, Invocation& invocation) {
    if (invocation.command == "attack_report") {
      std::lock_guard lock(mutex);
      report = invocation.args;
      arrived.notify_all();
      invocation.answer.resolve(nullptr);
      app.exit(0);
    } else if (invocation.command == command) {
      std::lock_guard lock(mutex);
      workers.emplace_back(answer, std::move(invocation));
    } else {
      invocation.answer.reject("not here");
    }
    return true;
  });
  builder.setup([&](App& app) {
    framework::WindowSettings window;
    window.label = "sidebar-1";
    window.url = "index.html";
    window.inner_size = {420, 640};
    window.init_scripts = {page_script};
    app.create_window(window).value();
    watcher = std::thread([&, app] {
      std::unique_lock lock(mutex);
      if (!arrived.wait_for(lock, std::chrono::seconds(60), [&] { return report.has_value(); })) {
        app.exit(1);
      }
    });
  });
  framework::Context context;
  context.identifier = "test.hostile";
  context.assets = page_assets();
  auto app = builder.build(std::move(context), framework::gtk::make_backend()).value();
  const auto code = framework::run(app, [](App&, framework::RunEvent& event) {
    if (event.kind == framework::RunEvent::Kind::exit_requested && !event.exit_code) {
      event.prevent_exit();
    }
  });
  watcher.join();
  for (auto& worker : workers) {
    worker.join();
  }
  EXPECT_EQ(code, 0);
  return report;
}

TEST(HostileWebProcess, CannotResizeOrWriteTheMemoryOfItsBatches) {
  const auto report = attack_report(slot_page_script, "attacked_stream", [](Invocation invocation) {
    const auto channel = invocation.channel(invocation.args["onChunk"].get<std::string>());
    for (auto& piece : pieces()) {
      channel->send(std::move(piece));
    }
    invocation.answer.resolve("streamed");
  });

  ASSERT_TRUE(report);
  const auto sent = pieces();
  std::size_t length = 0;
  for (const auto& piece : sent) {
    length += piece.size();
  }
  EXPECT_EQ((*report)["answer"], "streamed");
  EXPECT_EQ((*report)["length"], length);
  EXPECT_EQ((*report)["hash"], fnv1a(sent));
  EXPECT_GE((*report)["attack"]["batches"], 6);
  EXPECT_EQ((*report)["attack"]["through"], Json::array());
}

// The module attacks when the answer to the page's first invocation comes.
constexpr const char* proc_page_script = R"JS(
window.addEventListener("load", async () => {
  const ipc = window.__HOST_IPC__;
  await ipc.invoke("first_call", {});
  await ipc.invoke("attack_report", { attack: window.__procAttack ?? null });
});
)JS";

TEST(HostileWebProcess, CannotOpenTheShellsDescriptorsThroughProc) {
  const auto shell_pid = std::to_string(getpid());
  const auto report =
      attack_report("window.__shellPid = " + shell_pid + ";\n" + proc_page_script, "first_call",
                    [](Invocation invocation) { invocation.answer.resolve("answered"); });

  ASSERT_TRUE(report);
  const auto& attack = (*report)["attack"];
  ASSERT_TRUE(attack.is_object()) << "the module did not attack: " << *report;
  EXPECT_EQ(attack["pid"], getpid());
  EXPECT_EQ(attack["listed"], false) << attack;
  EXPECT_EQ(attack["opened"], Json::array()) << attack;
}

} // namespace
