// Real WebKitGTK windows under Xvfb: the embedded page on the app scheme talks to the shell
// through the IPC script, and pages of other origins get nothing answered.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include <csignal>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <webkit2/webkit2.h>

#include "framework/backend.hpp"
#include "framework/framework.hpp"
#include "framework/gtk/delivery_message.hpp"
#include "framework/gtk/gtk_backend.hpp"
#include "loopback_server.hpp"
#include "main/commands.hpp"
#include "page_assets.hpp"
#include "stream_hash.hpp"
#include "sync/clock.hpp"
#include "test_runtime.hpp"
#include "web_processes.hpp"
#include "x_window.hpp"

namespace {

using framework::App;
using framework::Invocation;
using framework::Json;
using framework::RunEvent;
using testing::ElementsAre;

constexpr std::string_view host_info_text =
    R"({"commands":["cred_clear","cred_set","host_info","http_request","http_stream",)"
    R"("http_stream_abort","local_chat_recent","sidebar_drag","toolbar_emit"],)"
    R"("crateVersion":"1.7.23","hostEvent":"toolbar:host"})";

std::string read_text(const std::string& path) {
  std::ifstream file(path);
  return {std::istreambuf_iterator<char>(file), {}};
}

std::string replaced(std::string text, std::string_view placeholder, const std::string& value) {
  for (auto at = text.find(placeholder); at != std::string::npos; at = text.find(placeholder)) {
    text.replace(at, placeholder.size(), value);
  }
  return text;
}

std::string asset_named(const framework::AssetTable& assets, std::string_view prefix) {
  for (const auto& path : assets.paths()) {
    if (path.starts_with(prefix) && path.ends_with(".js")) {
      return path;
    }
  }
  throw std::runtime_error("no page asset " + std::string(prefix));
}

// A stream longer than the batches in flight at once, then pieces larger than a batch.
std::vector<std::string> long_stream_pieces() {
  std::vector<std::string> pieces;
  for (int i = 0; i < 60; ++i) {
    const auto size = i >= 56 ? (std::size_t{1} << 20) * (i - 54) : std::size_t{100} * 1024 + i * 7;
    std::string piece(size, '\0');
    for (std::size_t at = 0; at < size; ++at) {
      piece[at] = static_cast<char>((i * 31 + at * 7 + at / 251) & 0xff);
    }
    pieces.push_back(std::move(piece));
  }
  return pieces;
}

// A stream three times the bytes that may wait for a page, in pieces of 256 KiB; every byte
// tells its place, so that a sample of one byte in 4 KiB shows the order.
constexpr std::size_t patient_piece_size = 256 * 1024;
const std::size_t patient_total = 3 * framework::PageLimits{}.waiting_bytes;

// Copied together from a counting run rather than computed byte by byte, so that making the
// pieces takes little of the time the busy page gives the producer to fill it.
std::string patient_piece(std::size_t index) {
  static const std::string counting = [] {
    std::string bytes(4096 + 256, '\0');
    for (std::size_t at = 0; at < bytes.size(); ++at) {
      bytes[at] = static_cast<char>(at & 0xff);
    }
    return bytes;
  }();
  std::string piece;
  piece.reserve(patient_piece_size);
  for (auto block = index * patient_piece_size / 4096; piece.size() < patient_piece_size; ++block) {
    piece.append(counting, block * 31 & 0xff, 4096);
  }
  return piece;
}

std::uint32_t patient_sample_hash() {
  std::uint32_t hash = 0x811c9dc5;
  for (std::size_t block = 0; block < patient_total / 4096; ++block) {
    hash = (hash ^ static_cast<unsigned char>((block * 31) & 0xff)) * 16777619u;
  }
  return hash;
}

// The largest mapping of page batch memory in the process `pid`.
std::size_t largest_batch_mapping(const std::string& pid) {
  std::ifstream maps("/proc/" + pid + "/maps");
  std::size_t largest = 0;
  for (std::string line; std::getline(maps, line);) {
    std::size_t start = 0;
    std::size_t end = 0;
    if (line.find("page-batch") != std::string::npos &&
        std::sscanf(line.c_str(), "%zx-%zx", &start, &end) == 2) {
      largest = std::max(largest, end - start);
    }
  }
  return largest;
}

// The same over this process's web processes.
std::size_t largest_batch_mapping_of_web_processes() {
  std::size_t largest = 0;
  for (const auto pid : test_support::web_processes_of(getpid())) {
    largest = std::max(largest, largest_batch_mapping(std::to_string(pid)));
  }
  return largest;
}

framework::Context sidebar_context(framework::AssetTable assets) {
  framework::Context context;
  context.identifier = "test.sidebar";
  context.assets = std::move(assets);
  context.capabilities.push_back(
      {.identifier = "sidebar", .windows = {"sidebar*"}, .permissions = {"core:event:default"}});
  return context;
}

framework::WindowSettings window_settings(std::string label, std::string url) {
  framework::WindowSettings settings;
  settings.label = std::move(label);
  settings.url = std::move(url);
  settings.title = "VornikSidebar";
  settings.class_name = "VornikSidebar";
  settings.decorations = false;
  settings.focused = false;
  settings.focusable = false;
  settings.skip_taskbar = true;
  settings.drag_drop = false;
  settings.inner_size = {420, 640};
  settings.min_inner_size = framework::LogicalSize{40, 40};
  settings.max_inner_size = framework::LogicalSize{560, 3000};
  settings.position = framework::LogicalPosition{10, 10};
  return settings;
}

// When a test's one window is done: `finished` holds under `mutex`, checked whenever `done` is
// told, within `limit`.
struct WindowDone {
  std::mutex& mutex;
  std::condition_variable& done;
  std::chrono::seconds limit;
  std::function<bool()> finished;
};

// Runs the sidebar page in each of `windows` on the GTK backend until a handler exits; windows not
// done in time exit with 1. Returns the run's exit code.
int run_windows(framework::Builder& builder, const std::vector<framework::WindowSettings>& windows,
                framework::PageLimits limits, const WindowDone& until) {
  std::thread watcher;
  builder.setup([&](App& app) {
    for (const auto& settings : windows) {
      app.create_window(settings).value();
    }
    watcher = std::thread([&, app] {
      std::unique_lock lock(until.mutex);
      const bool finished = until.done.wait_for(lock, until.limit, until.finished);
      lock.unlock();
      if (!finished) {
        app.exit(1);
      }
    });
  });
  auto app =
      builder.build(sidebar_context(page_assets()), framework::gtk::make_backend(limits)).value();
  const auto code = framework::run(app, [](App&, RunEvent& event) {
    if (event.kind == RunEvent::Kind::exit_requested && !event.exit_code) {
      event.prevent_exit();
    }
  });
  {
    std::lock_guard lock(until.mutex);
    until.done.notify_all();
  }
  watcher.join();
  return code;
}

int run_one_window(framework::Builder& builder, const framework::WindowSettings& settings,
                   framework::PageLimits limits, const WindowDone& until) {
  return run_windows(builder, {settings}, limits, until);
}

// What the pages and the loopback server reported while the loop ran.
class PageScenario : public testing::Test {
protected:
  static inline const std::set<std::string> expected_reports = {
      "init-order",   "label",           "host_info",   "stream",         "throwing-handler",
      "event",        "after-unlisten",  "not-found",   "frame",          "css",
      "fallback",     "captured",        "rendered",    "reloaded",       "endless-stopped",
      "panel-listen", "panel-host-info", "long-stream", "whole-messages", "kept-link",
      "busy-page"};

  static void TearDownTestSuite() { std::filesystem::remove_all(data_dir); }

  static void SetUpTestSuite() {
    const auto& assets = page_assets();
    const auto module_path = [&](std::string_view prefix) {
      return Json(asset_named(assets, prefix)).dump();
    };
    const auto sidebar_script = replaced(
        replaced(read_text(E2E_DIR "/sidebar_page.js"), "@CORE@", module_path("/assets/core-")),
        "@WINDOW@", module_path("/assets/window-"));
    const auto panel_script =
        replaced(read_text(E2E_DIR "/panel_page.js"), "@WINDOW@", module_path("/assets/window-"));
    framework_test::LoopbackServer server(read_text(E2E_DIR "/remote_page.html"), [&] {
      std::lock_guard lock(mutex);
      remote_reports = server.reports();
      progressed.notify_all();
    });

    framework::Builder builder;
    builder.invoke_handler(
        [](const App& app, Invocation& invocation) { return take_command(app, invocation); });
    std::thread watcher;
    builder.setup([&](App& app) {
      auto sidebar = window_settings("sidebar-1", "index.html");
      sidebar.data_dir = data_dir.string();
      sidebar.init_scripts = {
          "window.__e2eOrder = [typeof window.__HOST_IPC__ === 'object' ? 'first' : 'no-ipc'];",
          sidebar_script};
      app.create_window(sidebar).value();
      auto panel = window_settings("panel-1", "index.html");
      panel.init_scripts = {panel_script};
      app.create_window(panel).value();
      app.create_window(window_settings("sidebar-2", server.url("/remote.html"))).value();
      watcher = std::thread([app] {
        std::unique_lock lock(mutex);
        app.exit(progressed.wait_for(lock, std::chrono::seconds(60), finished) ? 0 : 1);
      });
    });
    auto app = builder.build(sidebar_context(assets), framework::gtk::make_backend()).value();
    exit_code = framework::run(app, [](App&, RunEvent& event) {
      if (event.kind == RunEvent::Kind::exit_requested && !event.exit_code) {
        event.prevent_exit();
      }
    });
    watcher.join();
    for (auto& worker : workers) {
      worker.join();
    }
  }

  static bool finished() {
    for (const auto& name : expected_reports) {
      if (!reports.contains(name)) {
        return false;
      }
    }
    return !remote_reports.empty();
  }

  static bool take_command(const App& app, Invocation& invocation) {
    const auto& command = invocation.command;
    {
      std::lock_guard lock(mutex);
      invocations.emplace_back(invocation.window_label, command);
    }
    if (command == "e2e_report") {
      std::lock_guard lock(mutex);
      reports[invocation.args["name"].get<std::string>()] = invocation.args["value"];
      // Taken a few exchanges after the long stream's oversized messages.
      if (invocation.args["name"] == "event") {
        batch_mappings = {{"shell", largest_batch_mapping("self")},
                          {"web", largest_batch_mapping_of_web_processes()}};
      }
      progressed.notify_all();
      invocation.answer.resolve(nullptr);
    } else if (command == "e2e_probe") {
      invocation.answer.resolve(nullptr);
    } else if (command == "e2e_emit") {
      const auto refused = app.emit_to(invocation.window_label, "toolbar:host", {{"n", 1}});
      invocation.answer.resolve(refused ? Json(nullptr) : Json(refused.error().message));
    } else if (command == "e2e_hold") {
      std::lock_guard lock(mutex);
      held = std::move(invocation.answer);
    } else if (command == "e2e_release") {
      {
        std::lock_guard lock(mutex);
        held.resolve("kept");
      }
      invocation.answer.resolve("answered");
    } else if (command == "e2e_stream") {
      // A task: every byte value, both ways, from another thread, then the answer.
      std::lock_guard lock(mutex);
      workers.emplace_back([invocation = std::move(invocation)]() mutable {
        const auto channel = invocation.channel(invocation.args["onChunk"].get<std::string>());
        std::string up;
        for (int byte = 0; byte < 256; ++byte) {
          up.push_back(static_cast<char>(byte));
        }
        channel->send(up);
        channel->send(std::string(up.rbegin(), up.rend()));
        invocation.answer.resolve("streamed");
      });
    } else if (command == "e2e_messages") {
      std::lock_guard lock(mutex);
      workers.emplace_back([invocation = std::move(invocation)]() mutable {
        const auto channel = invocation.channel(invocation.args["onChunk"].get<std::string>());
        for (const auto& text : invocation.args["texts"]) {
          channel->send(text.get<std::string>());
        }
        invocation.answer.resolve("sent");
      });
    } else if (command == "e2e_long_stream") {
      std::lock_guard lock(mutex);
      workers.emplace_back([invocation = std::move(invocation)]() mutable {
        const auto channel = invocation.channel(invocation.args["onChunk"].get<std::string>());
        for (auto& piece : long_stream_pieces()) {
          channel->send(std::move(piece));
        }
        invocation.answer.resolve("streamed");
      });
    } else if (command == "e2e_patient_stream") {
      // Sends whenever the page has room, and waits for it while it is full.
      std::lock_guard lock(mutex);
      workers.emplace_back([invocation = std::move(invocation)]() mutable {
        const auto channel = invocation.channel(invocation.args["onChunk"].get<std::string>());
        std::size_t sent = 0;
        Json sent_when_full = nullptr;
        for (std::size_t index = 0; index < patient_total / patient_piece_size; ++index) {
          if (channel->room() == framework::PageRoom::full) {
            if (sent_when_full.is_null()) {
              sent_when_full = sent;
            }
            auto room = std::make_shared<std::promise<void>>();
            auto freed = room->get_future();
            channel->when_room([room] { room->set_value(); });
            freed.wait();
          }
          channel->send(patient_piece(index));
          sent += patient_piece_size;
        }
        invocation.answer.resolve(Json{{"sentWhenFull", sent_when_full}});
      });
    } else if (command == "e2e_endless") {
      // Sends until the page is gone (the page reloads meanwhile).
      std::lock_guard lock(mutex);
      workers.emplace_back([invocation = std::move(invocation)]() mutable {
        const auto channel = invocation.channel(invocation.args["onChunk"].get<std::string>());
        bool stopped = false;
        for (int sent = 0; sent < 3000 && !stopped; ++sent) {
          stopped = !channel->send("x");
          std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        std::lock_guard lock(mutex);
        reports["endless-stopped"] = stopped;
        progressed.notify_all();
      });
    } else {
      static const auto shell_commands =
          startup::command_handler({.runtime = test_support::test_runtime()});
      return shell_commands(app, invocation);
    }
    return true;
  }

  static Json report(const std::string& name) { return reports.at(name); }

  static std::size_t count(std::string_view label, std::string_view command) {
    return std::ranges::count(invocations, std::pair<std::string, std::string>(label, command));
  }

  static inline std::mutex mutex;
  static inline std::condition_variable progressed;
  static inline std::map<std::string, Json> reports;
  static inline Json batch_mappings;
  static inline std::vector<std::string> remote_reports;
  static inline std::vector<std::pair<std::string, std::string>> invocations;
  static inline std::vector<std::thread> workers;
  // An answer that waits while the page tries to leave.
  static inline framework::Answer held;
  static inline int exit_code = -1;
  static inline const auto data_dir =
      std::filesystem::temp_directory_path() / ("framework-e2e-" + std::to_string(getpid()));
};

TEST_F(PageScenario, FinishesInTime) {
  EXPECT_EQ(exit_code, 0);
  for (const auto& name : expected_reports) {
    EXPECT_TRUE(reports.contains(name)) << "missing report " << name;
  }
  EXPECT_FALSE(reports.contains("error")) << reports["error"];
}

TEST_F(PageScenario, TheIpcScriptComesFirstAndNamesTheWindow) {
  EXPECT_EQ(report("init-order"), Json::parse(R"(["first","page"])"));
  EXPECT_EQ(report("label"), "sidebar-1");
}

TEST_F(PageScenario, HostInfoArrivesAsTheExactText) {
  EXPECT_EQ(report("host_info"), host_info_text);
  EXPECT_EQ(report("panel-host-info"), host_info_text);
  EXPECT_EQ(report("reloaded"), host_info_text);
}

TEST_F(PageScenario, ChannelBytesArriveInOrderBeforeTheAnswer) {
  const auto stream = report("stream");
  EXPECT_EQ(stream["answer"], "streamed");
  std::vector<int> expected;
  for (int byte = 0; byte < 256; ++byte) {
    expected.push_back(byte);
  }
  expected.insert(expected.end(), expected.rbegin(), expected.rend());
  EXPECT_EQ(stream["bytes"].get<std::vector<int>>(), expected);
}

TEST_F(PageScenario, EverySendIsOneMessageEvenWhenEmpty) {
  EXPECT_EQ(report("whole-messages"), Json::parse(R"({
    "alone": {"answer": "sent", "got": [""]},
    "row": {"answer": "sent", "got": ["ab", "", "cd", ""]}
  })"));
}

TEST_F(PageScenario, ALongStreamArrivesWholeAndInOrderBeforeTheAnswer) {
  const auto pieces = long_stream_pieces();
  std::size_t length = 0;
  for (const auto& piece : pieces) {
    length += piece.size();
  }
  const auto stream = report("long-stream");
  EXPECT_EQ(stream["answer"], "streamed");
  EXPECT_EQ(stream["length"], length);
  EXPECT_EQ(stream["hash"], fnv1a(pieces));
}

TEST_F(PageScenario, SlotsGrownForAnOversizedMessageReturnToTheirSize) {
  EXPECT_LE(batch_mappings["shell"], framework::gtk::delivery_slot_bytes);
  EXPECT_LE(batch_mappings["web"], framework::gtk::delivery_slot_bytes);
  EXPECT_GT(batch_mappings["web"], 0u) << "no web process found";
}

TEST_F(PageScenario, AProducerWaitsWhileThePageIsBusyAndEveryByteArrivesInOrder) {
  const auto busy = report("busy-page");
  EXPECT_EQ(busy["length"], patient_total);
  EXPECT_EQ(busy["hash"], patient_sample_hash());
  const auto& sent = busy["answer"]["sentWhenFull"];
  ASSERT_TRUE(sent.is_number()) << "the page was never full: " << busy;
  // What waits for the page, beside the batches in its slots and the one it took before it got
  // busy.
  const auto limit = framework::PageLimits{}.waiting_bytes;
  EXPECT_GE(sent.get<std::size_t>(), limit - patient_piece_size);
  EXPECT_LE(sent.get<std::size_t>(), limit + (std::size_t{8} << 20));
}

TEST_F(PageScenario, AHandlerThatThrowsSparesTheMessagesAfterIt) {
  EXPECT_EQ(report("throwing-handler"), Json::parse(R"({"answer":"streamed","thrown":true})"));
}

TEST_F(PageScenario, AListenerHearsItsWindowsEventsUntilUnlisten) {
  const auto events = report("event");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]["event"], "toolbar:host");
  EXPECT_EQ(events[0]["payload"], Json({{"n", 1}}));
  EXPECT_TRUE(events[0]["id"].is_number_unsigned());
  EXPECT_EQ(report("after-unlisten"), 1);
}

TEST_F(PageScenario, AWindowOutsideTheCapabilityCannotListen) {
  EXPECT_THAT(report("panel-listen").get<std::string>(),
              testing::HasSubstr("plugin:event|listen not allowed"));
}

TEST_F(PageScenario, UnknownCommandsAreNotFound) {
  EXPECT_EQ(report("not-found"), "Command no_such_command not found");
}

TEST_F(PageScenario, TheAppSchemeServesThePageWithoutPolicy) {
  EXPECT_EQ(report("css"), Json::parse(R"({"type":"text/css","policy":null})"));
  EXPECT_EQ(report("fallback"), "text/html");
  EXPECT_EQ(report("rendered"), true);
}

TEST_F(PageScenario, OnlyTheCurrentPageOfTheAppSchemeIsAnswered) {
  EXPECT_EQ(report("frame"), Json::parse(R"({"ipc":"undefined","posted":true})"));
  EXPECT_THAT(remote_reports, ElementsAre("ipc=undefined&posted=3"));
  // The one probe taken is the message the page sent with its own secret; the other frame, the
  // remote page and the same text after the reload were dropped.
  EXPECT_EQ(count("sidebar-1", "e2e_probe"), 1u);
  EXPECT_EQ(
      std::ranges::count_if(invocations, [](const auto& i) { return i.first == "sidebar-2"; }), 0);
}

TEST_F(PageScenario, ARefusedInlineDocumentLeavesThePageItsLink) {
  EXPECT_EQ(report("kept-link"), Json::parse(R"({"held":"kept","released":"answered",)"
                                             R"("page":"still here app://localhost/index.html"})"));
}

TEST_F(PageScenario, LocalStorageIsKeptInTheWindowsDataFolder) {
  const auto folder = data_dir / "localstorage";
  ASSERT_TRUE(std::filesystem::is_directory(folder));
  EXPECT_FALSE(std::filesystem::is_empty(folder));
}

TEST_F(PageScenario, AReloadEndsTheOldPagesChannels) {
  EXPECT_EQ(report("endless-stopped"), true);
}

// Window operations from another thread, on a real X11 window.
TEST(GtkWindow, OperationsAndRunEvents) {
  struct Seen {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<framework::PhysicalSize> sizes;
    bool wait_for(std::uint32_t width, std::uint32_t height) {
      std::unique_lock lock(mutex);
      return changed.wait_for(lock, std::chrono::seconds(10), [&] {
        return !sizes.empty() && sizes.back().width == width && sizes.back().height == height;
      });
    }
  } seen;
  std::vector<std::string> run_events;
  std::thread worker;
  std::expected<std::int64_t, framework::Error> handle;
  std::string duplicate;
  bool resized = false;
  bool clamped = false;
  std::expected<framework::PhysicalSize, framework::Error> final_size;
  std::expected<void, framework::Error> drag;
  framework_test::XWindowFacts x_window;

  framework::Builder builder;
  builder.setup([&](App& app) {
    auto window = app.create_window(window_settings("sidebar-9", "index.html")).value();
    window.on_window_event([&](const framework::WindowEvent& event) {
      if (event.kind == framework::WindowEvent::Kind::resized) {
        std::lock_guard lock(seen.mutex);
        seen.sizes.push_back(event.size);
        seen.changed.notify_all();
      }
    });
    worker = std::thread([&, app, window] {
      handle = window.native_handle();
      x_window = framework_test::inspect_x_window(handle.value_or(0));
      duplicate = app.create_window(window_settings("sidebar-9", "index.html")).error().message;
      window.set_inner_size({300, 500}).value();
      resized = seen.wait_for(300, 500);
      window.set_size_limits(framework::PhysicalSize{200, 200}, framework::PhysicalSize{350, 3000})
          .value();
      window.set_inner_size({600, 500}).value();
      clamped = seen.wait_for(350, 500);
      final_size = window.inner_size();
      drag = window.start_resize_drag(framework::ResizeEdge::east);
      window.destroy().value();
    });
  });
  auto app = builder.build(sidebar_context(page_assets()), framework::gtk::make_backend()).value();
  const auto code = framework::run(app, [&](App&, RunEvent& event) {
    if (event.kind == RunEvent::Kind::window_destroyed) {
      run_events.push_back("destroyed " + event.label);
    } else if (event.kind == RunEvent::Kind::exit_requested) {
      run_events.push_back(event.exit_code ? "exit " + std::to_string(*event.exit_code) : "exit");
    }
  });
  worker.join();

  EXPECT_EQ(code, 0);
  EXPECT_EQ(app.runtime_name(), "webkitgtk");
  EXPECT_THAT(run_events, ElementsAre("destroyed sidebar-9", "exit"));
  EXPECT_EQ(duplicate, "a window labelled \"sidebar-9\" already exists");
  EXPECT_TRUE(resized);
  EXPECT_TRUE(clamped);
  ASSERT_TRUE(final_size);
  EXPECT_EQ(final_size->width, 350u);
  EXPECT_TRUE(drag) << drag.error().message;
  ASSERT_TRUE(handle) << handle.error().message;
  EXPECT_EQ(x_window.width, 420);
  EXPECT_EQ(x_window.class_name, "VornikSidebar");
  EXPECT_EQ(x_window.window_type, "_NET_WM_WINDOW_TYPE_UTILITY");
}

// Replaces the page by still content that is not one colour, and invokes "e2e_painted" once that
// is drawn.
constexpr const char* still_page_script = R"JS(window.addEventListener("load", () => {
    document.body.replaceChildren();
    document.body.style.cssText =
      "margin:0;background:linear-gradient(90deg,#2a7,#fd4);font:bold 40px sans-serif;color:#123";
    for (const words of ["已识别 客服号", "订单 代购助手", "搜索客户"]) {
      document.body.append(Object.assign(document.createElement("p"), { textContent: words }));
    }
    requestAnimationFrame(() => requestAnimationFrame(() =>
      window.__HOST_IPC__.invoke("e2e_painted")));
  });)JS";

// Another X window (a tooltip, a window passing by) covers part of an idle page and goes: the
// screen shows the page there again, not the blank box the X server leaves, though the page draws
// nothing new.
TEST(GtkWindow, AnIdlePageUncoveredByAnotherWindowShowsAgain) {
  using namespace std::chrono_literals;
  // Inside the window at (10, 10), over the page's text.
  constexpr framework_test::ScreenArea area{40, 60, 240, 120};
  std::mutex mutex;
  std::condition_variable done;
  std::thread coverer;
  std::vector<unsigned long> before;
  std::vector<unsigned long> covered;
  std::vector<unsigned long> after;
  bool finished = false;

  framework::Builder builder;
  builder.invoke_handler([&](const App& app, Invocation& invocation) {
    if (invocation.command != "e2e_painted") {
      return false;
    }
    invocation.answer.resolve(nullptr);
    coverer = std::thread([&, app] {
      // Let the page rest a while: the engine lets go of what it drew once it stays idle.
      std::this_thread::sleep_for(5s);
      before = framework_test::capture_screen(area);
      covered = framework_test::pass_window_over(area, 300ms);
      for (int tries = 0; tries < 30 && after != before; ++tries) {
        std::this_thread::sleep_for(100ms);
        after = framework_test::capture_screen(area);
      }
      std::lock_guard lock(mutex);
      finished = true;
      done.notify_all();
      app.exit(0);
    });
    return true;
  });
  auto settings = window_settings("sidebar-11", "index.html");
  settings.init_scripts = {still_page_script};
  const auto code = run_one_window(builder, settings, {},
                                   {mutex, done, std::chrono::seconds(30), [&] { return finished; }});
  if (coverer.joinable()) {
    coverer.join();
  }

  EXPECT_EQ(code, 0);
  ASSERT_EQ(before.size(), static_cast<std::size_t>(area.width * area.height));
  EXPECT_GT(std::set<unsigned long>(before.begin(), before.end()).size(), 2u);
  EXPECT_NE(covered, before) << "the passing window never showed";
  EXPECT_TRUE(after == before) << "the uncovered area does not show the page again";
}

// A worker thread may hold the application's last handle when the loop ends; letting it go
// there must not take the program down, and the handle still answers.
TEST(GtkWindow, AHandleLetGoOnAnotherThreadAfterTheLoopEnds) {
  std::promise<void> loop_over;
  std::promise<bool> posted_after;
  std::thread keeper;
  std::optional<int> code;
  {
    framework::Builder builder;
    builder.invoke_handler([&](const App& app, Invocation& invocation) {
      if (invocation.command != "e2e_loaded") {
        return false;
      }
      invocation.answer.resolve(nullptr);
      keeper = std::thread(
          [app, over = loop_over.get_future(), &posted_after]() mutable {
            over.wait();
            posted_after.set_value(app.run_on_main([] {}));
          });
      app.exit(0);
      return true;
    });
    builder.setup([](App& app) {
      auto settings = window_settings("sidebar-12", "index.html");
      settings.init_scripts = {R"JS(window.addEventListener("load", () =>
        window.__HOST_IPC__.invoke("e2e_loaded"));)JS"};
      app.create_window(settings).value();
    });
    auto app = builder.build(sidebar_context(page_assets()), framework::gtk::make_backend({}))
                   .value();
    code = framework::run(app, [](App&, RunEvent&) {});
  }
  loop_over.set_value();
  auto answer = posted_after.get_future();
  ASSERT_EQ(answer.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  keeper.join();

  EXPECT_EQ(code, 0);
  EXPECT_FALSE(answer.get()) << "work handed to a loop that is gone was taken";
}

// The windows went with the loop: a handle kept past its end, used on the loop's own thread, is
// refused, and no window is made anew there for another thread to let go of.
TEST(GtkWindow, WindowCallsOnTheLoopsThreadAfterItEndsAreRefused) {
  std::optional<framework::Window> kept;
  framework::Builder builder;
  builder.invoke_handler([](const App& app, Invocation& invocation) {
    if (invocation.command != "e2e_loaded") {
      return false;
    }
    invocation.answer.resolve(nullptr);
    app.exit(0);
    return true;
  });
  builder.setup([&](App& app) {
    auto settings = window_settings("sidebar-13", "index.html");
    settings.init_scripts = {R"JS(window.addEventListener("load", () =>
      window.__HOST_IPC__.invoke("e2e_loaded"));)JS"};
    kept = app.create_window(settings).value();
  });
  auto app =
      builder.build(sidebar_context(page_assets()), framework::gtk::make_backend({})).value();
  ASSERT_EQ(framework::run(app, [](App&, RunEvent&) {}), 0);

  EXPECT_FALSE(kept->inner_size());
  EXPECT_FALSE(kept->native_handle());
  EXPECT_FALSE(kept->destroy());
  EXPECT_FALSE(app.create_window(window_settings("sidebar-14", "index.html")));
}

// The web process under a page killed: the window loads its page anew, as at its start, and
// the new page's calls are answered.
TEST(GtkWindow, AKilledWebProcessGivesTheWindowItsPageBack) {
  std::mutex mutex;
  std::condition_variable done;
  int loads = 0;
  std::vector<int> answered;
  std::size_t killed = 0;

  framework::Builder builder;
  builder.invoke_handler([&](const App& app, Invocation& invocation) {
    std::lock_guard lock(mutex);
    if (invocation.command == "e2e_loaded") {
      invocation.answer.resolve(++loads);
    } else if (invocation.command == "e2e_answered") {
      answered.push_back(invocation.args["loads"].get<int>());
      invocation.answer.resolve(nullptr);
      if (answered.size() == 1) {
        killed = test_support::kill_web_processes(getpid()).size();
      } else {
        app.exit(0);
      }
    } else {
      return false;
    }
    return true;
  });
  auto settings = window_settings("sidebar-8", "index.html");
  settings.init_scripts = {R"JS(window.addEventListener("load", async () => {
    const ipc = window.__HOST_IPC__;
    await ipc.invoke("e2e_answered", { loads: await ipc.invoke("e2e_loaded") });
  });)JS"};
  const auto code =
      run_one_window(builder, settings, {},
                     {mutex, done, std::chrono::seconds(30), [&] { return answered.size() >= 2; }});

  EXPECT_EQ(code, 0);
  EXPECT_GE(killed, 1u);
  EXPECT_THAT(answered, ElementsAre(1, 2));
}

// The page's web process dies four times in a row, each time just after its page has loaded: the
// page comes back at once three times, then waits for the limit on reloads. While it waits the
// window says it is reconnecting, rather than showing a picture of the page that is gone, and the
// page comes back once the limit lets a new process in.
TEST(GtkWindow, AWindowWithoutALivePageSaysItIsReconnecting) {
  using namespace std::chrono_literals;
  // The whole window, at (10, 10).
  constexpr framework_test::ScreenArea area{10, 10, 420, 640};
  concurrency::ManualClock clock;
  std::mutex mutex;
  std::condition_variable done;
  int painted = 0;
  std::vector<unsigned long> page;
  std::vector<unsigned long> waiting;
  std::vector<unsigned long> still_waiting;
  int painted_while_waiting = 0;
  std::vector<unsigned long> back;
  std::vector<std::thread> workers;

  framework::Builder builder;
  builder.invoke_handler([&](const App& app, Invocation& invocation) {
    if (invocation.command != "e2e_painted") {
      return false;
    }
    invocation.answer.resolve(nullptr);
    std::lock_guard lock(mutex);
    const int loads = ++painted;
    workers.emplace_back([&, app, loads] {
      if (loads == 1) {
        std::lock_guard lock(mutex);
        page = framework_test::capture_screen(area);
      }
      if (loads <= 4) {
        test_support::kill_web_processes(getpid());
      }
      if (loads == 4) {
        // The placeholder, once it has replaced the page and stays.
        std::vector<unsigned long> shown;
        std::vector<unsigned long> before;
        {
          std::lock_guard lock(mutex);
          before = page;
        }
        for (int tries = 0; tries < 100; ++tries) {
          std::this_thread::sleep_for(100ms);
          const auto seen = framework_test::capture_screen(area);
          if (seen != before && seen == shown) {
            break;
          }
          shown = seen;
        }
        std::this_thread::sleep_for(2s);
        const auto later = framework_test::capture_screen(area);
        {
          std::lock_guard lock(mutex);
          waiting = shown;
          still_waiting = later;
          painted_while_waiting = painted;
        }
        clock.advance(61s);
      }
      if (loads == 5) {
        std::lock_guard lock(mutex);
        back = framework_test::capture_screen(area);
        done.notify_all();
        app.exit(0);
      }
    });
    return true;
  });
  auto settings = window_settings("sidebar-15", "index.html");
  settings.reconnecting_text = "正在重新连接…";
  settings.init_scripts = {still_page_script};
  const auto code =
      run_one_window(builder, settings, {.clock = &clock},
                     {mutex, done, 60s, [&] { return painted >= 5 && !back.empty(); }});
  for (auto& worker : workers) {
    worker.join();
  }

  EXPECT_EQ(code, 0);
  EXPECT_GT(std::set<unsigned long>(page.begin(), page.end()).size(), 2u);
  EXPECT_NE(waiting, page) << "the window kept the picture of the page that is gone";
  EXPECT_GE(std::set<unsigned long>(waiting.begin(), waiting.end()).size(), 2u)
      << "the placeholder shows no words";
  EXPECT_EQ(still_waiting, waiting) << "the placeholder did not stay while the page waited";
  EXPECT_EQ(painted_while_waiting, 4) << "the fourth death within a minute was reloaded at once";
  EXPECT_EQ(painted, 5);
  EXPECT_EQ(back, page) << "the page did not come back";
}

// A load of the window's page that is stopped before its document comes, here just as its response
// is being taken, never replaces the page shown: that page keeps its link and its calls are still
// answered.
TEST(GtkWindow, ALoadStoppedBeforeItsDocumentCameLeavesThePageItsLink) {
  std::mutex mutex;
  std::condition_variable done;
  int loads = 0;
  std::vector<Json> kept;
  bool answered = false;
  int stopped = 0;

  // Runs before the window's own handler takes the response.
  const auto stop_at_the_response = [](GSignalInvocationHint*, guint, const GValue* values,
                                       gpointer data) -> gboolean {
    auto* view = WEBKIT_WEB_VIEW(g_value_get_object(&values[0]));
    auto* decision = g_value_get_object(&values[1]);
    if (g_value_get_enum(&values[2]) != WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
      return TRUE;
    }
    const std::string_view address = webkit_uri_request_get_uri(
        webkit_response_policy_decision_get_request(WEBKIT_RESPONSE_POLICY_DECISION(decision)));
    if (address.find("?stopped") != std::string_view::npos) {
      ++*static_cast<int*>(data);
      webkit_web_view_stop_loading(view);
    }
    return TRUE;
  };
  // The view's class has its signals once it is made.
  g_type_class_unref(g_type_class_ref(WEBKIT_TYPE_WEB_VIEW));
  const auto signal = g_signal_lookup("decide-policy", WEBKIT_TYPE_WEB_VIEW);

  framework::Builder builder;
  builder.invoke_handler([&](const App& app, Invocation& invocation) {
    std::lock_guard lock(mutex);
    if (invocation.command == "e2e_loaded") {
      invocation.answer.resolve(++loads);
    } else if (invocation.command == "e2e_kept") {
      kept.push_back(invocation.args);
      invocation.answer.resolve(nullptr);
    } else if (invocation.command == "e2e_answered") {
      answered = true;
      invocation.answer.resolve(nullptr);
      app.exit(0);
    } else {
      return false;
    }
    return true;
  });
  const gulong hook =
      g_signal_add_emission_hook(signal, 0, stop_at_the_response, &stopped, nullptr);
  auto settings = window_settings("sidebar-10", "index.html");
  settings.init_scripts = {R"JS(window.addEventListener("load", async () => {
    const ipc = window.__HOST_IPC__;
    const loads = await ipc.invoke("e2e_loaded");
    const report = async () => {
      await ipc.invoke("e2e_kept", { loads, page: location.search });
      await ipc.invoke("e2e_answered");
    };
    if (loads > 1) {
      await report();
      return;
    }
    location.href = "index.html?stopped";
    setTimeout(report, 2000);
  });)JS"};
  const auto code = run_one_window(
      builder, settings, {}, {mutex, done, std::chrono::seconds(30), [&] { return answered; }});
  g_signal_remove_emission_hook(signal, hook);

  EXPECT_EQ(code, 0);
  EXPECT_EQ(stopped, 1);
  EXPECT_EQ(loads, 1);
  EXPECT_THAT(kept, ElementsAre(Json{{"loads", 1}, {"page", ""}}));
}

// A web process stopped by a signal takes nothing: what the shell holds for its page stays within
// the page's limit (events beyond it are refused), and once what was handed over has waited too
// long the process is ended and the page comes back, whether or not anything is sent to it after
// that time.
TEST(GtkWindow, AStoppedWebProcessCostsAtMostTheLimitAndItsPageComesBack) {
  for (const bool sent_after_the_time : {true, false}) {
    SCOPED_TRACE(sent_after_the_time ? "sent after the time" : "sent nothing after the time");
    constexpr std::size_t limit = 4 << 20;
    const std::string event_payload(64 * 1024, 'e');
    concurrency::ManualClock clock;
    std::mutex mutex;
    std::condition_variable done;
    std::vector<int> listening;
    std::size_t stopped = 0;
    std::size_t accepted_bytes = 0;
    bool refused = false;
    bool sent_after_return = false;
    std::thread sender;

    framework::Builder builder;
    builder.invoke_handler([&](const App& app, Invocation& invocation) {
      std::lock_guard lock(mutex);
      if (invocation.command == "e2e_loaded") {
        invocation.answer.resolve(static_cast<int>(listening.size()) + 1);
      } else if (invocation.command == "e2e_listening") {
        listening.push_back(invocation.args["loads"].get<int>());
        invocation.answer.resolve(nullptr);
        if (listening.size() == 1) {
          sender = std::thread([&, app] {
            std::vector<pid_t> processes = test_support::web_processes_of(getpid());
            for (const auto pid : processes) {
              ::kill(pid, SIGSTOP);
            }
            std::size_t bytes = 0;
            bool full = false;
            for (int sent = 0; sent < 1000 && !full; ++sent) {
              full = !app.emit_to("sidebar-9", "e2e:load", Json(event_payload));
              bytes += full ? 0 : event_payload.size();
            }
            std::unique_lock lock(mutex);
            stopped = processes.size();
            accepted_bytes = bytes;
            refused = full;
            // A confirmation already on its way when the process stopped restarts the page's
            // time as it lands; a further minute finds the page stuck again.
            for (int minutes = 0; minutes < 3 && listening.size() < 2; ++minutes) {
              lock.unlock();
              clock.advance(std::chrono::seconds(61));
              if (sent_after_the_time) {
                (void)app.emit_to("sidebar-9", "e2e:load", Json(event_payload));
              }
              lock.lock();
              done.wait_for(lock, std::chrono::seconds(20), [&] { return listening.size() >= 2; });
            }
          });
        } else {
          sent_after_return = static_cast<bool>(app.emit_to("sidebar-9", "e2e:load", Json("back")));
          done.notify_all();
          app.exit(0);
        }
      } else {
        return false;
      }
      return true;
    });
    auto settings = window_settings("sidebar-9", "index.html");
    settings.init_scripts = {R"JS(window.addEventListener("load", async () => {
      const ipc = window.__HOST_IPC__;
      const loads = await ipc.invoke("e2e_loaded");
      const handler = ipc.transformCallback(() => {});
      await ipc.invoke("plugin:event|listen", { event: "e2e:load", handler });
      await ipc.invoke("e2e_listening", { loads });
    });)JS"};
    const auto code = run_one_window(
        builder, settings,
        {.waiting_bytes = limit, .stuck_after = std::chrono::seconds(60), .clock = &clock},
        {mutex, done, std::chrono::seconds(90), [&] { return listening.size() >= 2; }});
    if (sender.joinable()) {
      sender.join();
    }
    for (const auto pid : test_support::web_processes_of(getpid())) {
      ::kill(pid, SIGCONT);
    }

    EXPECT_EQ(code, 0);
    EXPECT_GE(stopped, 1u);
    EXPECT_TRUE(refused) << "64 MiB of events for a stopped page";
    EXPECT_LE(accepted_bytes, limit);
    EXPECT_GE(accepted_bytes, limit / 2);
    EXPECT_THAT(listening, ElementsAre(1, 2));
    EXPECT_TRUE(sent_after_return);
  }
}

// Runs the page's clock 10 times as fast as the real one until dropped: a well page still has
// seconds to answer a ping on a loaded machine.
class FastClock {
public:
  explicit FastClock(concurrency::ManualClock& clock)
      : ticker_([this, &clock] {
          std::unique_lock lock(mutex_);
          while (
              !stop_.wait_for(lock, std::chrono::milliseconds(100), [this] { return stopping_; })) {
            clock.advance(std::chrono::seconds(1));
          }
        }) {}
  ~FastClock() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    stop_.notify_all();
    ticker_.join();
  }

private:
  std::mutex mutex_;
  std::condition_variable stop_;
  bool stopping_ = false;
  std::thread ticker_;
};

std::size_t stop_web_processes() {
  const auto processes = test_support::web_processes_of(getpid());
  for (const auto pid : processes) {
    ::kill(pid, SIGSTOP);
  }
  return processes.size();
}

void continue_web_processes() {
  for (const auto pid : test_support::web_processes_of(getpid())) {
    ::kill(pid, SIGCONT);
  }
}

void kill_web_processes() {
  for (const auto pid : test_support::web_processes_of(getpid())) {
    ::kill(pid, SIGKILL);
  }
}

// Kills the web processes, so that the one WebKit starts next, which stops at its very start
// before it has told WebKit its id, takes their place; answers that one (0 if none stopped).
pid_t replace_web_processes_by_one_stopped_at_start() {
  ::setenv("LD_PRELOAD", STOP_AT_START, 1);
  kill_web_processes();
  pid_t found = 0;
  for (int tries = 0; tries < 1000 && found == 0; ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    for (const auto pid : test_support::web_processes_of(getpid())) {
      const auto state = test_support::read_whole("/proc/" + std::to_string(pid) + "/stat");
      if (state && state->find(") T ") != std::string::npos) {
        found = pid;
      }
    }
  }
  ::unsetenv("LD_PRELOAD");
  return found;
}

// Gone, or waiting for its parent to collect it.
bool process_ended(pid_t pid) {
  const auto state = test_support::read_whole("/proc/" + std::to_string(pid) + "/stat");
  return !state || state->find(") Z ") != std::string::npos;
}

// Whether `pid` ends within `limit`, looked at every 100 ms.
bool ended_within(pid_t pid, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!process_ended(pid) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return process_ended(pid);
}

// A web process that stops while its page is sent nothing: stopped before its page's first load
// (as the page's response comes), stopped while its loaded page is idle, or, after the page's
// process crashed, the new process stopped as the page's response comes again. The page's time
// runs fast: an idle page that is well keeps its page for a while, one whose process is stopped
// comes back.
TEST(GtkWindow, AWebProcessStoppedWhileItsPageIsSentNothingIsJudgedGone) {
  enum class Stop { at_a_response, while_idle };
  struct Case {
    const char* name;
    Stop stop;
    int stop_at_response; // counted over the window's loads
    bool crash_when_loaded;
    int loads;            // until the page is back
  };
  for (const auto& c : {Case{"stopped before its first load", Stop::at_a_response, 1, false, 1},
                        Case{"stopped while idle", Stop::while_idle, 0, false, 2},
                        Case{"stopped as it loads again after a crash", Stop::at_a_response, 2,
                             true, 2}}) {
    SCOPED_TRACE(c.name);
    concurrency::ManualClock clock;
    std::mutex mutex;
    std::condition_variable done;
    int loads = 0;
    std::size_t stopped = 0;
    int loads_when_stopped = -1;
    bool over = false;
    std::optional<FastClock> fast;
    std::thread idler;

    struct AtTheResponse {
      int stop_at;
      int responses = 0;
      std::size_t* stopped;
      std::optional<FastClock>* fast;
      concurrency::ManualClock* clock;
    } at_the_response{c.stop_at_response, 0, &stopped, &fast, &clock};
    const auto stop_at_a_response = [](GSignalInvocationHint*, guint, const GValue* values,
                                       gpointer data) -> gboolean {
      auto& at = *static_cast<AtTheResponse*>(data);
      if (g_value_get_enum(&values[2]) == WEBKIT_POLICY_DECISION_TYPE_RESPONSE &&
          ++at.responses == at.stop_at) {
        *at.stopped = stop_web_processes();
        at.fast->emplace(*at.clock);
      }
      return TRUE;
    };
    g_type_class_unref(g_type_class_ref(WEBKIT_TYPE_WEB_VIEW));
    const auto signal = g_signal_lookup("decide-policy", WEBKIT_TYPE_WEB_VIEW);
    const gulong hook = c.stop == Stop::at_a_response
                            ? g_signal_add_emission_hook(signal, 0, stop_at_a_response,
                                                         &at_the_response, nullptr)
                            : 0;

    framework::Builder builder;
    builder.invoke_handler([&](const App& app, Invocation& invocation) {
      if (invocation.command != "e2e_loaded") {
        return false;
      }
      std::lock_guard lock(mutex);
      invocation.answer.resolve(++loads);
      if (loads == c.loads) {
        over = true;
        app.exit(0);
      } else if (c.crash_when_loaded) {
        kill_web_processes();
      } else if (c.stop == Stop::while_idle && !idler.joinable()) {
        idler = std::thread([&] {
          fast.emplace(clock);
          // A minute and more of the page's time, well.
          std::this_thread::sleep_for(std::chrono::seconds(8));
          std::lock_guard lock(mutex);
          stopped = stop_web_processes();
          loads_when_stopped = loads;
        });
      }
      return true;
    });
    auto settings = window_settings("sidebar-12", "index.html");
    settings.init_scripts = {R"JS(window.addEventListener("load", () => {
      window.__HOST_IPC__.invoke("e2e_loaded");
    });)JS"};
    const auto code = run_one_window(
        builder, settings,
        {.waiting_bytes = 4 << 20, .stuck_after = std::chrono::seconds(60), .clock = &clock},
        {mutex, done, std::chrono::seconds(40), [&] { return over; }});
    if (hook != 0) {
      g_signal_remove_emission_hook(signal, hook);
    }
    if (idler.joinable()) {
      idler.join();
    }
    fast.reset();
    continue_web_processes();

    EXPECT_EQ(code, 0);
    EXPECT_GE(stopped, 1u);
    EXPECT_EQ(loads, c.loads);
    if (c.stop == Stop::while_idle) {
      EXPECT_EQ(loads_when_stopped, 1) << "a well page kept its page";
    }
  }
}

// A web process that stops at its very start, before it has told WebKit its id, is ended when its
// page is judged gone, rather than left stopped beside the page that came back, and the shell goes
// on, also when the process, once continued, is slow to tell its id: ended untold, it would take
// the shell down.
TEST(GtkWindow, AWebProcessStoppedBeforeItToldItsIdIsEndedWhenItsPageIsJudged) {
  concurrency::ManualClock clock;
  std::mutex mutex;
  std::condition_variable done;
  int loads = 0;
  pid_t stopped = 0;
  bool settled = false;
  bool stayed = false;
  std::optional<FastClock> fast;
  std::thread stopper;
  std::thread settler;

  framework::Builder builder;
  builder.invoke_handler([&](const App& app, Invocation& invocation) {
    if (invocation.command != "e2e_loaded") {
      return false;
    }
    std::lock_guard lock(mutex);
    invocation.answer.resolve(++loads);
    if (loads == 2) {
      // The loop runs on while the stopped process is given the time to go.
      settler = std::thread([&, app, pid = stopped] {
        const bool went = pid == 0 || ended_within(pid, std::chrono::seconds(20));
        std::lock_guard lock(mutex);
        stayed = !went;
        settled = true;
        done.notify_all();
        app.exit(0);
      });
    } else {
      // The process that brings the page back stops at its start.
      stopper = std::thread([&] {
        const auto found = replace_web_processes_by_one_stopped_at_start();
        std::lock_guard lock(mutex);
        stopped = found;
        fast.emplace(clock);
      });
    }
    return true;
  });
  auto settings = window_settings("sidebar-16", "index.html");
  settings.init_scripts = {R"JS(window.addEventListener("load", () => {
    window.__HOST_IPC__.invoke("e2e_loaded");
  });)JS"};
  const auto code =
      run_one_window(builder, settings, {.clock = &clock},
                     {mutex, done, std::chrono::seconds(60), [&] { return settled; }});
  for (auto* thread : {&stopper, &settler}) {
    if (thread->joinable()) {
      thread->join();
    }
  }
  fast.reset();
  if (stayed) {
    // Continued, it tells its id and ends by itself; killed untold, it would take this program
    // down.
    ::kill(stopped, SIGCONT);
  }

  EXPECT_EQ(code, 0);
  ASSERT_NE(stopped, 0) << "no web process stopped at its start";
  EXPECT_EQ(loads, 2);
  EXPECT_FALSE(stayed) << "the stopped web process stayed after its page was judged";
}

// A window closed while its web process is stopped at its very start, before it has told WebKit
// its id: nothing of that process stays behind, and the shell goes on.
TEST(GtkWindow, AWindowClosedWhileItsWebProcessIsStoppedBeforeItToldItsIdLeavesNothing) {
  std::mutex mutex;
  std::condition_variable done;
  pid_t stopped = 0;
  bool settled = false;
  bool stayed = false;
  std::thread closer;

  framework::Builder builder;
  builder.invoke_handler([&](const App& app, Invocation& invocation) {
    if (invocation.command != "e2e_loaded") {
      return false;
    }
    invocation.answer.resolve(nullptr);
    std::lock_guard lock(mutex);
    if (closer.joinable()) {
      return true;
    }
    // The process that brings the page back stops at its start; then its window is closed.
    closer = std::thread([&, app] {
      const auto found = replace_web_processes_by_one_stopped_at_start();
      if (const auto window = app.window("sidebar-17")) {
        (void)window->destroy();
      }
      const bool went = found == 0 || ended_within(found, std::chrono::seconds(40));
      std::lock_guard lock(mutex);
      stopped = found;
      stayed = !went;
      settled = true;
      done.notify_all();
      app.exit(0);
    });
    return true;
  });
  auto settings = window_settings("sidebar-17", "index.html");
  settings.init_scripts = {R"JS(window.addEventListener("load", () => {
    window.__HOST_IPC__.invoke("e2e_loaded");
  });)JS"};
  const auto code = run_one_window(
      builder, settings, {}, {mutex, done, std::chrono::seconds(60), [&] { return settled; }});
  if (closer.joinable()) {
    closer.join();
  }
  if (stayed) {
    ::kill(stopped, SIGCONT);
  }

  EXPECT_EQ(code, 0);
  ASSERT_NE(stopped, 0) << "no web process stopped at its start";
  EXPECT_FALSE(stayed) << "the stopped web process stayed after its window was closed";
}

// A window that closes lets its page hear that it goes away (`pagehide`) before its process ends:
// what the page writes to its storage then reaches the window beside it, which is how pages tell
// one another that a sidebar is gone.
TEST(GtkWindow, AClosedWindowsPageHearsItGoAway) {
  std::mutex mutex;
  std::condition_variable done;
  int loaded = 0;
  bool heard = false;
  std::thread closer;
  const auto folder =
      std::filesystem::temp_directory_path() / ("gtk-e2e-pagehide-" + std::to_string(getpid()));

  framework::Builder builder;
  builder.invoke_handler([&](const App& app, Invocation& invocation) {
    std::lock_guard lock(mutex);
    invocation.answer.resolve(nullptr);
    if (invocation.command == "e2e_loaded") {
      if (++loaded == 2) {
        closer = std::thread([app] {
          if (const auto window = app.window("sidebar-18")) {
            (void)window->destroy();
          }
        });
      }
    } else if (invocation.command == "e2e_heard") {
      heard = true;
      done.notify_all();
      app.exit(0);
    } else {
      return false;
    }
    return true;
  });
  std::vector<framework::WindowSettings> windows;
  for (const auto* label : {"sidebar-18", "sidebar-19"}) {
    auto settings = window_settings(label, "index.html");
    settings.data_dir = folder.string();
    settings.init_scripts = {R"JS(
      window.addEventListener("pagehide", () => localStorage.setItem("gone", String(Date.now())));
      window.addEventListener("storage", (event) => {
        if (event.key === "gone") window.__HOST_IPC__.invoke("e2e_heard");
      });
      window.addEventListener("load", () => window.__HOST_IPC__.invoke("e2e_loaded"));
    )JS"};
    windows.push_back(std::move(settings));
  }
  const auto code = run_windows(builder, windows, {},
                                {mutex, done, std::chrono::seconds(30), [&] { return heard; }});
  if (closer.joinable()) {
    closer.join();
  }
  std::filesystem::remove_all(folder);

  EXPECT_EQ(code, 0);
  EXPECT_EQ(loaded, 2);
  EXPECT_TRUE(heard) << "the other window never heard the closed window's page go away";
}

// The shell's main thread stalls for longer than a page may leave what it was sent untaken, just
// after handing the page an event; another thread sends it one more meanwhile, which finds the page
// late. A page that goes on meanwhile takes the first event; one that asks the main thread for
// something synchronously (its window's position, in a loop) waits on that thread and can confirm
// only once the thread is free again. Either way the web process has its turn to confirm once the
// stall ends: the page keeps its link and is not reloaded, also well after the stall.
TEST(GtkWindow, AStalledMainThreadLeavesAHealthyPageItsLink) {
  for (const bool asks_the_main_thread : {false, true}) {
    SCOPED_TRACE(asks_the_main_thread ? "asks the main thread" : "goes on by itself");
    concurrency::ManualClock clock;
    std::mutex mutex;
    std::condition_variable done;
    int loads = 0;
    std::vector<std::string> heard;
    std::thread sender;
    std::promise<void> stalled;
    std::promise<void> during_sent;
    const auto sent_during = during_sent.get_future();

    framework::Builder builder;
    builder.invoke_handler([&](const App& app, Invocation& invocation) {
      std::lock_guard lock(mutex);
      if (invocation.command == "e2e_loaded") {
        invocation.answer.resolve(++loads);
      } else if (invocation.command == "e2e_listening") {
        invocation.answer.resolve(nullptr);
        if (loads == 1) {
          app.run_on_main([&, app] {
            (void)app.emit_to("sidebar-11", "e2e:load", Json("before"));
            // Runs after the flush that hands the event over.
            app.run_on_main([&] {
              std::this_thread::sleep_for(std::chrono::seconds(1));
              clock.advance(std::chrono::seconds(61));
              stalled.set_value();
              (void)sent_during.wait_for(std::chrono::seconds(10));
              std::this_thread::sleep_for(std::chrono::milliseconds(500));
            });
          });
          sender = std::thread([&, app] {
            stalled.get_future().wait();
            (void)app.emit_to("sidebar-11", "e2e:load", Json("during"));
            during_sent.set_value();
            std::this_thread::sleep_for(std::chrono::seconds(12));
            (void)app.emit_to("sidebar-11", "e2e:load", Json("after"));
          });
        }
      } else if (invocation.command == "e2e_heard") {
        heard.push_back(invocation.args["what"].get<std::string>());
        invocation.answer.resolve(nullptr);
        if (heard.back() == "after") {
          app.exit(0);
        }
      } else {
        return false;
      }
      return true;
    });
    auto settings = window_settings("sidebar-11", "index.html");
    settings.init_scripts = {replaced(R"JS(window.addEventListener("load", async () => {
      const ipc = window.__HOST_IPC__;
      const loads = await ipc.invoke("e2e_loaded");
      const handler = ipc.transformCallback((event) => {
        ipc.invoke("e2e_heard", { what: event.payload });
      });
      await ipc.invoke("plugin:event|listen", { event: "e2e:load", handler });
      if (@ASKS@) {
        const ask = () => {
          // Each read waits for the main thread; between reads the page works a little.
          for (let i = 0; i < 500; ++i) {
            void window.screenX;
            const until = performance.now() + 2;
            while (performance.now() < until);
          }
          setTimeout(ask, 0);
        };
        ask();
      }
      await ipc.invoke("e2e_listening", { loads });
    });)JS",
                                      "@ASKS@", asks_the_main_thread ? "true" : "false")};
    const auto code = run_one_window(
        builder, settings,
        {.waiting_bytes = 4 << 20, .stuck_after = std::chrono::seconds(60), .clock = &clock},
        {mutex, done, std::chrono::seconds(40),
         [&] { return std::ranges::find(heard, "after") != heard.end(); }});
    if (sender.joinable()) {
      sender.join();
    }

    EXPECT_EQ(code, 0);
    EXPECT_EQ(loads, 1);
    EXPECT_THAT(heard, ElementsAre("before", "during", "after"));
  }
}

} // namespace
