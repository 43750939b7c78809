#include "async/shared_runtime.hpp"

namespace async {

Runtime& shared_runtime() {
  // Never destroyed: detached tasks may still run while the process ends.
  static auto* runtime = new Runtime();
  return *runtime;
}

} // namespace async
