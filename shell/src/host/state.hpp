// The host's managed state: the collector link's and the page commands' shared records.
#pragma once

namespace host {

class HostState {};

} // namespace host
