#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gio/gio.h>

#include "base/glib_ptr.hpp"

namespace okaylight {

struct NotificationAction {
  std::string id;
  std::string label;
};

// Desktop notifications through org.freedesktop.Notifications, spoken over
// D-Bus directly: GNOME shows a GNotification only for an application whose
// desktop file it finds, which a program started from a build or a test
// does not have. Used only once the service has answered
// GetServerInformation; until then, or where none runs, nothing is sent.
class DesktopNotifications {
 public:
  using ActionHandler = std::function<void(const std::string& action)>;

  // Asks the session bus's notification service who it is.
  explicit DesktopNotifications(GDBusConnection* bus);
  ~DesktopNotifications();
  DesktopNotifications(const DesktopNotifications&) = delete;
  DesktopNotifications& operator=(const DesktopNotifications&) = delete;

  bool available() const { return available_; }
  // Whether a notification reached the user: the service answered with its
  // id (true), or it is unavailable or refused (false).
  using Told = std::function<void(bool told)>;

  // Shows a notification; `on_action` gets the id of the action the user
  // chooses, if any, and `told` (if given) whether it was shown. Nothing is
  // sent while the service is unavailable.
  void notify(const std::string& title, const std::string& body,
              const std::vector<NotificationAction>& actions, ActionHandler on_action, Told told = nullptr);

 private:
  static void on_signal(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* signal,
                        GVariant* parameters, gpointer self);

  GObjectPtr<GDBusConnection> bus_;
  GObjectPtr<GCancellable> cancellable_;
  bool available_ = false;
  guint subscription_ = 0;
  // The handlers of the notifications still shown, by the service's id.
  std::map<guint32, ActionHandler> shown_;
};

}  // namespace okaylight
