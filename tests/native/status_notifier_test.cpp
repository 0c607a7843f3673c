/*
 * Checks that a status item tells tray hosts about real changes only, and once per burst. The
 * fixture starts a private bus, creates the item on it and counts the item's signals by name on a
 * second connection. A test changes the item, calls settle to turn the main loop, then compares
 * the counts; nothing is counted until the loop has run.
 */
#include "tray/linux/status_notifier.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace okaylight {
namespace {

// A status item on a private session bus, with a listener counting the
// change signals a tray host would receive.
class StatusNotifierSignals : public ::testing::Test {
 protected:
  void SetUp() override {
    bus_.reset(g_test_dbus_new(G_TEST_DBUS_NONE));
    g_test_dbus_up(bus_.get());
    auto created = StatusNotifier::create("okaylight-tray", "Okaylight", {{"quit", "Quit Okaylight"}}, {});
    ASSERT_TRUE(created.ok()) << created.error();
    item_ = std::move(created).value();
    listener_.reset(g_dbus_connection_new_for_address_sync(
        g_test_dbus_get_bus_address(bus_.get()),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr));
    ASSERT_TRUE(listener_);
    subscription_ = g_dbus_connection_signal_subscribe(
        listener_.get(), nullptr, "org.kde.StatusNotifierItem", nullptr, "/StatusNotifierItem", nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE,
        +[](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name, GVariant*,
            gpointer self) { ++static_cast<StatusNotifierSignals*>(self)->received_[name]; },
        this, nullptr);
    settle();
    // Drops whatever creating the item announced, so the tests count only their own changes.
    received_.clear();
  }

  void TearDown() override {
    // The callback holds a bare pointer to this fixture, so it is removed before the fixture goes.
    // There is no listener if SetUp stopped at an early assertion.
    if (listener_) g_dbus_connection_signal_unsubscribe(listener_.get(), subscription_);
    item_.reset();
    listener_.reset();
    g_test_dbus_down(bus_.get());
  }

  // Runs the loop until the bus has delivered what was sent.
  void settle() {
    // Twenty rounds with 5 ms pauses take at least 100 ms, which gives signals time to cross from
    // the item's connection to the listener's.
    for (int round = 0; round < 20; ++round) {
      g_dbus_connection_flush_sync(listener_.get(), nullptr, nullptr);
      while (g_main_context_iteration(nullptr, FALSE)) {
      }
      g_usleep(5000);
    }
  }

  static std::vector<ArgbPixmap> image(std::uint8_t shade) {
    // One opaque pixel, alpha first; a different shade makes a different image.
    return {ArgbPixmap{1, 1, {255, shade, shade, shade}}};
  }

  GObjectPtr<GTestDBus> bus_;
  std::unique_ptr<StatusNotifier> item_;
  GObjectPtr<GDBusConnection> listener_;
  guint subscription_ = 0;
  std::map<std::string, int> received_;
};

TEST_F(StatusNotifierSignals, EachChangeIsAnnouncedOnceAndNoChangeNotAtAll) {
  // A burst as the page sends it: three states within one turn of the loop.
  for (const std::uint8_t shade : {10, 20, 30}) {
    item_->set_icon(image(shade), "app.okaylight.Okaylight");
    item_->set_tooltip("Okaylight: " + std::to_string(shade));
  }
  settle();
  EXPECT_EQ(received_, (std::map<std::string, int>{{"NewIcon", 1}, {"NewToolTip", 1}}));

  received_.clear();
  // Equal to the last state of the burst, though built as new objects, so the comparison has to be
  // by content.
  item_->set_icon(image(30), "app.okaylight.Okaylight");
  item_->set_tooltip("Okaylight: 30");
  settle();
  EXPECT_TRUE(received_.empty());

  item_->set_tooltip("Okaylight: changed");
  settle();
  EXPECT_EQ(received_, (std::map<std::string, int>{{"NewToolTip", 1}}));
}

}  // namespace
}  // namespace okaylight
