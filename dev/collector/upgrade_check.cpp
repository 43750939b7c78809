#include "upgrade_check.hpp"

#include <thread>

namespace dev_collector {

void play_upgrade_checks(CollectorPeer& peer, std::string version) {
  peer.on_post("/local/upgrade", [&peer, version](const nlohmann::json& body) {
    if (!body.is_object() || !body.contains("action") || body["action"] != "check") {
      return;
    }
    peer.push_event("upgrade.state", {{"state", "checking"}, {"current", version}});
    // The check's one step runs on the request's connection, which has its answer already.
    std::this_thread::sleep_for(upgrade_check_step);
    peer.push_event("upgrade.state",
                    {{"state", "uptodate"}, {"current", version}, {"latest", version}});
  });
}

} // namespace dev_collector
