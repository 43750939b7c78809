// Where a collector recognition may go: to the one sidebar of the chat window it names, and only
// when the snapshot, the chat process's binding and the sidebar entry all agree on the account
// and the snapshot knows the same recognition epoch.
#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "async/async.hpp"
#include "framework/framework.hpp"
#include "host/link/snapshot.hpp"
#include "shell/state.hpp"

namespace host {

struct RoutedRecognition {
  std::string label;
  nlohmann::json payload;
};

std::optional<RoutedRecognition> route_recognition(shell::ShellState& shell,
                                                   const records::CollectorSnapshot& snapshot,
                                                   const nlohmann::json& payload);

// Every recognition that reaches no sidebar counts once, for the heartbeat.
void count_dropped_recognition();

// A "recognize.*" event: "toolbar.recognition" to its sidebar, or one more dropped event. A
// recognition epoch the stored snapshot does not know yet costs one blocking refresh on `runtime`.
void deliver_recognition(const framework::App& app, async::Runtime& runtime,
                         const nlohmann::json& payload);

} // namespace host
