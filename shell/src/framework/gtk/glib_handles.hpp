// Owning handles for GLib allocations and GObject references.
#pragma once

#include <memory>

#include <glib-object.h>

namespace framework::gtk {

struct GObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
template <class T> using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

struct GFree {
  void operator()(gpointer memory) const { g_free(memory); }
};
using GCharPtr = std::unique_ptr<gchar, GFree>;

} // namespace framework::gtk
