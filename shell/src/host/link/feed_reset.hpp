// A feed that answers "reset" has lost the collector's events: every pending request is taken as
// lost, the collector is asked to stop its work for those windows, and every recognised window's
// recognition is sent to its sidebar again.
#pragma once

#include <optional>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "async/async.hpp"
#include "framework/framework.hpp"
#include "host/collector_link_state.hpp"
#include "shell/state.hpp"

namespace host {

// The "toolbar.draftGen.phase" payload that ends a request lost to a reset.
nlohmann::json reset_outcome(std::string_view req_id, std::string_view kind);

// The "toolbar.recognition" payload re-sent for one "recognize" entry of the snapshot; nothing
// when the entry's key or members cannot make one.
std::optional<nlohmann::json> resent_recognition(std::string_view key,
                                                 const nlohmann::json& record);

// Sends the sidebar `label` the recognition of the chat window it follows, as a feed reset
// sends it again (a page that starts anew has lost what it was told).
void resend_window_recognition(const framework::App& app, shell::ShellState& shell,
                               const CollectorLinkState& link, std::string_view label);

// The cancel requests run on `runtime`, unawaited.
void handle_feed_reset(const framework::App& app, async::Runtime& runtime);

} // namespace host
