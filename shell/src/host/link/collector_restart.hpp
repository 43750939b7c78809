// A collector that restarted has lost the shell's requests in flight and its login: the shell
// ends its pending draft and media requests and pushes the held credential again.
#pragma once

#include <cstdint>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "async/async.hpp"
#include "framework/framework.hpp"

namespace host {

// The "toolbar.draftGen.phase" payload that ends a request lost to a restart.
nlohmann::json restart_outcome(std::string_view req_id, std::string_view kind,
                               std::int64_t generation);

// Does nothing unless the stored snapshot's boot id differs from one seen before.
void handle_collector_restart(const framework::App& app, async::Runtime& runtime);

} // namespace host
