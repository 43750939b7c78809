// Joins the sidebars to the collector link and the page commands: the host state, and the
// sidebars' view of it, as managed states.
#pragma once

#include <memory>

#include "framework/framework.hpp"
#include "host/state.hpp"

namespace startup {

// False when either type is managed already.
bool manage_host(framework::Builder& builder, std::shared_ptr<host::HostState> state);

} // namespace startup
