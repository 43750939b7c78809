// The runtime by name only, for signatures that pass it on.
#pragma once

namespace async {
class Runtime;
}
