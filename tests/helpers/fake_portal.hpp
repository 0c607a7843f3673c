#pragma once

#include <string>
#include <vector>

#include <gio/gio.h>

#include "base/glib_ptr.hpp"

namespace okaylight::testing {

// A desktop portal with the GlobalShortcuts interface, on a bus of the
// tests' own: it owns org.freedesktop.portal.Desktop there, answers
// CreateSession and BindShortcuts the way a desktop does (a Response signal
// after the call), and sends Activated and Deactivated on request. Runs on
// the thread-default main context it was made on.
class FakePortal {
 public:
  enum class Answer {
    Grant,    // the user confirms the shortcut
    Refuse,   // the user cancels the desktop's dialog
    Never,    // the dialog stays open: no Response to BindShortcuts
    Missing,  // a portal without global shortcuts (no such interface)
  };

  FakePortal(const std::string& bus_address, Answer answer);
  ~FakePortal();
  FakePortal(const FakePortal&) = delete;
  FakePortal& operator=(const FakePortal&) = delete;

  // Presses (or releases) the shortcut `id` of `session` on the desktop.
  void press(const std::string& session, const std::string& id, bool pressed);

  // What the applications asked: "CreateSession", "BindShortcuts SESSION
  // ID TRIGGER", "Close SESSION".
  std::vector<std::string> calls;
  // The session handed out last.
  std::string session;

 private:
  static void on_method(GDBusConnection*, const gchar* sender, const gchar* path, const gchar* interface,
                        const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation,
                        gpointer self);
  void respond(const char* sender, const std::string& request, guint32 code, GVariant* results);

  Answer answer_;
  GObjectPtr<GDBusConnection> bus_;
  GDBusNodeInfo* interfaces_ = nullptr;
  std::vector<guint> objects_;
  unsigned sessions_ = 0;
};

}  // namespace okaylight::testing
