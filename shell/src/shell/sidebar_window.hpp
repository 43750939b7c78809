// Building one sidebar window on the sidebar window thread: the webview window with its fixed
// settings and injected scripts, its tool-window style, its entry, and its first "toolbar.init".
// The follow pass places and shows it afterwards.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "framework/framework.hpp"
#include "shell/options.hpp"
#include "shell/sidebar_create_request.hpp"
#include "shell/state.hpp"

namespace shell {

void create_sidebar_window(const framework::App& app, const SidebarCreateRequest& request);

std::expected<framework::Window, framework::Error> build_sidebar_window(const framework::App& app,
                                                                        const Options& options,
                                                                        const std::string& label,
                                                                        std::int64_t width);
void apply_sidebar_style(const framework::App& app, const framework::Window& window,
                         const std::string& label, bool collapsed);
// "--data-dir" when given, else the per-user "sidebar/wv2" folder; read at every call.
std::filesystem::path webview_data_dir(const Options& options);
// Ends the claim and blocks the label for a while, so that a failing creation is not retried on
// every reconcile pass.
void fail_sidebar_creation(ShellState& shell, std::string_view label);

} // namespace shell
