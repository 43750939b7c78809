/*
 * A custom GSource whose prepare and check report a shared atomic flag. After a wake, the main
 * loop dispatches it once to run the host's posted work.
 */
#include "framework/gtk/wake_source.hpp"

namespace framework::gtk {
namespace {

struct Source {
  GSource base;
  std::atomic<bool>* woken;
  BackendHost* host;
};

gboolean prepare(GSource* source, gint* timeout) {
  *timeout = -1;
  return reinterpret_cast<Source*>(source)->woken->load();
}

gboolean check(GSource* source) {
  return reinterpret_cast<Source*>(source)->woken->load();
}

gboolean dispatch(GSource* source, GSourceFunc, gpointer) {
  auto* self = reinterpret_cast<Source*>(source);
  // The flag is cleared before the work runs. A wake that arrives during `run_posted` sets it
  // again and brings another dispatch instead of being lost.
  self->woken->store(false);
  self->host->run_posted();
  return G_SOURCE_CONTINUE;
}

GSourceFuncs source_funcs = {prepare, check, dispatch, nullptr, nullptr, nullptr};

} // namespace

WakeSource::WakeSource(BackendHost& host) : source_(g_source_new(&source_funcs, sizeof(Source))) {
  auto* self = reinterpret_cast<Source*>(source_);
  self->woken = &woken_;
  self->host = &host;
  g_source_attach(source_, nullptr);
}

WakeSource::~WakeSource() {
  g_source_destroy(source_);
  g_source_unref(source_);
}

void WakeSource::wake() {
  woken_.store(true);
  g_main_context_wakeup(nullptr);
}

} // namespace framework::gtk
