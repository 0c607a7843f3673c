#pragma once

#include <functional>
#include <memory>
#include <string>

#include <gio/gio.h>

#include "accelerator.hpp"
#include "result.hpp"
#include "shell/glib_ptr.hpp"

namespace okaylight {

struct GVariantUnref {
  void operator()(GVariant* value) const { g_variant_unref(value); }
};
using GVariantPtr = std::unique_ptr<GVariant, GVariantUnref>;

// One global shortcut bound through the desktop portal's GlobalShortcuts
// interface (Wayland sessions whose desktop offers it). The desktop may ask
// the user to confirm; binding waits for its answer.
class PortalShortcut {
 public:
  using Handler = std::function<void(bool pressed)>;

  // None when the session has no portal offering global shortcuts.
  static std::unique_ptr<PortalShortcut> open(Handler handler);
  ~PortalShortcut();
  PortalShortcut(const PortalShortcut&) = delete;
  PortalShortcut& operator=(const PortalShortcut&) = delete;

  Status bind(const Accelerator& accelerator);
  void unbind();

 private:
  PortalShortcut(GObjectPtr<GDBusConnection> bus, Handler handler);
  Result<GVariantPtr> request(const char* method, GVariant* parameters, const std::string& token);

  GObjectPtr<GDBusConnection> bus_;
  Handler handler_;
  std::string session_;
  guint activated_ = 0;
  guint deactivated_ = 0;
};

}  // namespace okaylight
