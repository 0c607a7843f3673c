#pragma once

#include <chrono>
#include <memory>

#include <glib-object.h>
#include <glib.h>

namespace okaylight {

// Owning pointers for GLib and GObject resources: every reference we take
// is released on every path.

struct GObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

// Takes a reference of its own to an object owned elsewhere.
template <class T>
GObjectPtr<T> ref_object(T* object) {
  return GObjectPtr<T>(static_cast<T*>(g_object_ref(object)));
}

struct GFree {
  void operator()(gpointer memory) const { g_free(memory); }
};
using GCharPtr = std::unique_ptr<gchar, GFree>;

struct GErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};
using GErrorPtr = std::unique_ptr<GError, GErrorFree>;

struct GBytesUnref {
  void operator()(GBytes* bytes) const { g_bytes_unref(bytes); }
};
using GBytesPtr = std::unique_ptr<GBytes, GBytesUnref>;

struct GVariantUnref {
  void operator()(GVariant* value) const { g_variant_unref(value); }
};
using GVariantPtr = std::unique_ptr<GVariant, GVariantUnref>;

// A source attached to a main context: destroying the pointer detaches it,
// so its callback can never run after its owner is gone.
struct GSourceDestroy {
  void operator()(GSource* source) const {
    g_source_destroy(source);
    g_source_unref(source);
  }
};
using GSourcePtr = std::unique_ptr<GSource, GSourceDestroy>;

// Attaches a new `source` (taking its reference) with its callback.
inline GSourcePtr attach_source(GSource* source, GSourceFunc callback, gpointer data,
                                GMainContext* context = nullptr) {
  g_source_set_callback(source, callback, data, nullptr);
  g_source_attach(source, context);
  return GSourcePtr(source);
}

// Attaches a timeout of `delay` on the default main context.
inline GSourcePtr attach_timeout(std::chrono::milliseconds delay, GSourceFunc callback, gpointer data) {
  return attach_source(g_timeout_source_new(static_cast<guint>(delay.count())), callback, data);
}

// The message of an error out-parameter, or `fallback` when none was set.
inline const char* error_message(const GErrorPtr& error, const char* fallback = "unknown error") {
  return error ? error->message : fallback;
}

}  // namespace okaylight
