// Start-up: one shell per logon session, the managed states, the set-up hook, the generated
// context on a large stack, then the framework's event loop for the rest of the process's life.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <optional>

#include "async/async.hpp"
#include "context/context.hpp"
#include "framework/framework.hpp"
#include "framework/gtk/gtk_backend.hpp"
#include "host/state.hpp"
#include "main/commands.hpp"
#include "main/host_link.hpp"
#include "main/setup.hpp"
#include "main/stop_signals.hpp"
#include "shell/options.hpp"
#include "shell/prefs.hpp"
#include "shell/run_events.hpp"
#include "shell/state.hpp"
#include "shell/whitelist.hpp"
#include "supervisor/restart_mark.hpp"
#include "sync/big_stack_thread.hpp"
#include "win/discovery.hpp"
#include "win/named_mutex.hpp"
#include "win/x11/x11_window_system.hpp"

namespace {

constexpr std::size_t context_stack_bytes = 8 * 1024 * 1024;

// Never destroyed: detached threads and tasks may still use it while the process ends.
async::Runtime& process_runtime() {
  static auto* runtime = new async::Runtime();
  return *runtime;
}

[[noreturn]] void fatal(const char* text) {
  std::fprintf(stderr, "%s\n", text);
  std::exit(101);
}

} // namespace

int main(int argc, char** argv) {
  // Taken out of the environment before any thread starts, so that what the shell starts (its web
  // processes, a browser for a link, and whatever those start) is not taken for a restart.
  const bool restarted = std::getenv(supervisor::restarted_variable) != nullptr;
  ::unsetenv(supervisor::restarted_variable);
  // Made before any thread starts as well: it sets how web views draw in the environment.
  auto backend = framework::gtk::make_backend();
  auto instance = win::NamedMutex::create("Local\\VornikWinSidebar");
  if (!instance) {
    return 1;
  }

  auto& runtime = process_runtime();
  framework::Builder builder;
  const auto manage = [&builder](auto value) {
    if (!builder.manage(std::move(value))) {
      fatal("a managed state type was registered twice");
    }
  };
  const auto options = std::make_shared<shell::Options>(
      shell::parse_options(std::span<const char* const>(argv, static_cast<std::size_t>(argc))));
  options->restarted = restarted;
  manage(options);
  const auto shell_state = std::make_shared<shell::ShellState>(
      shell::ToolbarPrefs{.width = shell::load_width(), .collapsed = shell::load_collapsed()});
  manage(shell_state);
  const auto host_state = std::make_shared<host::HostState>(runtime);
  if (!startup::manage_host(builder, host_state)) {
    fatal("a managed state type was registered twice");
  }
  manage(std::make_shared<shell::WhitelistStore>(shell::load_whitelist()));
  auto window_system = win::x11::open_window_system(builder.main_thread_poster());
  if (!window_system) {
    std::fprintf(stderr, "cannot reach the window system: %s\n",
                 window_system.error().message.c_str());
    return 101;
  }
  const std::shared_ptr<win::WindowSystem> system(std::move(*window_system));
  manage(system);

  builder.setup([&runtime](framework::App& app) { startup::setup_hook(app, runtime); });
  builder.invoke_handler(startup::command_handler(
      {.runtime = runtime, .host = host_state, .shell = shell_state, .options = options}));
  builder.link_opener([system](std::string_view address) { win::open_url(*system, address); });

  std::optional<framework::Context> context;
  const auto built = concurrency::run_on_big_stack(context_stack_bytes, [&context] {
    try {
      context = context::build_context();
    } catch (const std::exception&) {
      // Reported below as a failed context.
    }
  });
  if (!built) {
    fatal("unable to create thread with 8MiB stack");
  }
  if (!context) {
    fatal("the generated context failed during its creation");
  }

  auto app = builder.build(std::move(*context), std::move(backend));
  if (!app) {
    std::fprintf(stderr, "vornik sidebar host failed to build: %s\n", app.error().message.c_str());
    return 101;
  }
  startup::end_on_stop_signals(*app);
  const int code = framework::run(*app, shell::on_run_event);
  // Detached threads still run: no static destructors under them.
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(code);
}
