// One runtime for a test executable's tasks, as the program has one.
#pragma once

#include "async/async.hpp"

namespace test_support {

// Never destroyed: tasks a test left running may still use it while the executable ends.
inline async::Runtime& test_runtime() {
  static auto* runtime = new async::Runtime();
  return *runtime;
}

} // namespace test_support
