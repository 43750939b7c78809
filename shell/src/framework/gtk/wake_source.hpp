// A GLib source on the default main context that runs the framework's posted work when woken.
#pragma once

#include <atomic>

#include <glib.h>

#include "framework/backend.hpp"

namespace framework::gtk {

class WakeSource {
public:
  explicit WakeSource(BackendHost& host);
  ~WakeSource();
  WakeSource(const WakeSource&) = delete;
  WakeSource& operator=(const WakeSource&) = delete;

  // Any thread.
  void wake();

private:
  std::atomic<bool> woken_ = false;
  GSource* source_;
};

} // namespace framework::gtk
