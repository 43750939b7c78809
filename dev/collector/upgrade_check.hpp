// The collector's side of the client upgrade, as far as development needs it: a check reports
// "checking" and, one step later, that the installed version is the newest.
#pragma once

#include <chrono>
#include <string>

#include "collector_peer.hpp"

namespace dev_collector {

inline constexpr std::chrono::milliseconds upgrade_check_step{500};

// Answers every "/local/upgrade" {"action": "check"} with two "upgrade.state" events for
// `version`; other actions change nothing.
void play_upgrade_checks(CollectorPeer& peer, std::string version);

} // namespace dev_collector
