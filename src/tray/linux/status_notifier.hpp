#pragma once

#include <memory>
#include <string>
#include <vector>

#include <gio/gio.h>
#include <libdbusmenu-glib/dbusmenu-glib.h>

#include "base/glib_ptr.hpp"
#include "base/result.hpp"
#include "tray/status_item.hpp"

namespace okaylight {

// A StatusNotifierItem on the session bus (object /StatusNotifierItem) with
// a dbusmenu menu (object /MenuBar), registered with the desktop's
// StatusNotifierWatcher now and again whenever a watcher appears later.
// The tray host calls Activate, ContextMenu, SecondaryActivate and Scroll;
// they arrive on the thread that created the item.
class StatusNotifier final : public StatusItem {
 public:
  // Fails when there is no session bus or the objects cannot be exported.
  static Result<std::unique_ptr<StatusNotifier>> create(std::string id, std::string title,
                                                        const std::vector<MenuEntry>& menu,
                                                        Handlers handlers);
  ~StatusNotifier() override;
  StatusNotifier(const StatusNotifier&) = delete;
  StatusNotifier& operator=(const StatusNotifier&) = delete;

  // Hosts re-read the icon or tooltip on each change signal, and some show
  // a placeholder while they do: a change is announced once, when the
  // thread that owns the item is next idle, however many calls made it;
  // a call that changes nothing announces nothing.
  void set_icon(std::vector<ArgbPixmap> pixmaps, std::string fallback_icon_name) override;
  void set_tooltip(std::string text) override;
  void set_entry_visible(std::string_view id, bool visible) override;
  // Whether a StatusNotifierWatcher is on the bus now: without one no tray
  // host shows the item.
  bool has_host() const override { return host_present_; }

 private:
  StatusNotifier(std::string id, std::string title, Handlers handlers);
  Status export_objects(const std::vector<MenuEntry>& menu);
  void register_with_watcher();
  void emit_signal(const char* name, GVariant* parameters);
  void announce_later();
  void announce_changes();
  GVariant* property(const gchar* name) const;
  void method_call(const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation);

  static void on_method_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                             GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self);
  static GVariant* on_get_property(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                   const gchar* name, GError**, gpointer self);
  static void on_item_activated(DbusmenuMenuitem* item, guint timestamp, gpointer self);

  std::string id_;
  std::string title_;
  Handlers handlers_;
  std::vector<ArgbPixmap> pixmaps_;
  std::string icon_name_;
  std::string tooltip_;

  GObjectPtr<GDBusConnection> bus_;
  guint registration_ = 0;
  guint watcher_watch_ = 0;
  bool host_present_ = false;
  GObjectPtr<DbusmenuMenuitem> menu_root_;
  GObjectPtr<DbusmenuServer> menu_server_;
  GObjectPtr<GCancellable> cancel_;
  bool icon_changed_ = false;
  bool tooltip_changed_ = false;
  GSourcePtr announce_;
};

}  // namespace okaylight
