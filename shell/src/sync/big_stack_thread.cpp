/*
 * Runs a callable on its own pthread with a chosen stack size and blocks until it returns.
 */
#include "sync/big_stack_thread.hpp"

#include <pthread.h>

namespace concurrency {
namespace {

void* run_work(void* work) {
  (*static_cast<std::function<void()>*>(work))();
  return nullptr;
}

} // namespace

bool run_on_big_stack(std::size_t stack_bytes, std::function<void()> work) {
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) {
    return false;
  }
  const bool sized = pthread_attr_setstacksize(&attributes, stack_bytes) == 0;
  pthread_t thread;
  // The thread reads the local `work` by address, kept alive by the join below; a stack size the
  // platform rejects skips creation and returns false.
  const bool started = sized && pthread_create(&thread, &attributes, run_work, &work) == 0;
  pthread_attr_destroy(&attributes);
  if (!started) {
    return false;
  }
  pthread_join(thread, nullptr);
  return true;
}

} // namespace concurrency
