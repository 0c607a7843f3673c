/*
 * Offers the application to the desktop's tray host over D-Bus. Creation exports the menu first,
 * then the item object, and only then watches for the host's watcher, so both objects exist before
 * the item registers. After that the host pulls properties and calls methods, while the setters
 * change stored state and leave it to one idle callback to send the change signals. The bus
 * callbacks and menu signals hold a raw pointer to the notifier, which is why the destructor
 * disconnects them before the members go.
 */
#include "tray/linux/status_notifier.hpp"

#include <exception>
#include <utility>

#include "base/main_thread.hpp"

namespace okaylight {
namespace {

constexpr const char* kItemPath = "/StatusNotifierItem";
constexpr const char* kMenuPath = "/MenuBar";
constexpr const char* kItemInterface = "org.kde.StatusNotifierItem";
constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";
// Each menu item with an id carries it under this key, so that a choice or a visibility change can
// be matched to its entry. Separators carry none.
constexpr const char* kEntryIdKey = "okaylight-entry-id";

// The types declared here must match what property() builds and method_call() unpacks: GDBus
// checks incoming arguments against this description before it calls the handlers.
constexpr const char* kIntrospection = R"xml(<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus"><arg name="status" type="s"/></signal>
  </interface>
</node>)xml";

struct NodeInfoUnref {
  void operator()(GDBusNodeInfo* info) const { g_dbus_node_info_unref(info); }
};

// Handlers are our code called from C: nothing may unwind through GLib.
template <class F>
void guarded(const char* what, F&& call) {
  try {
    call();
  } catch (const std::exception& e) {
    g_warning("status item: %s failed: %s", what, e.what());
  } catch (...) {
    g_warning("status item: %s failed", what);
  }
}

// An empty list still gives a valid, empty array, because the builder is told its type up front.
// The ToolTip property relies on that.
GVariant* pixmaps_variant(const std::vector<ArgbPixmap>& pixmaps) {
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE("a(iiay)"));
  for (const auto& p : pixmaps) {
    // The pixel bytes are copied into the variant, and "@ay" lets the builder take over its
    // floating reference, so nothing is left to free here.
    GVariant* bytes =
        g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, p.argb.data(), p.argb.size(), sizeof(std::uint8_t));
    g_variant_builder_add(&builder, "(ii@ay)", p.width, p.height, bytes);
  }
  return g_variant_builder_end(&builder);
}

// Gets no pointer to the notifier, since the reply can arrive after it is destroyed. Cancellation
// is what the destructor causes on purpose, so it is not worth a warning.
void on_registered(GObject* bus, GAsyncResult* result, gpointer) {
  GError* raw = nullptr;
  const GVariantPtr reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &raw));
  GErrorPtr error(raw);
  if (error && !g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED))
    g_warning("status item: the tray host refused it: %s", error->message);
}

}  // namespace

StatusNotifier::StatusNotifier(std::string id, std::string title, Handlers handlers)
    : id_(std::move(id)),
      title_(std::move(title)),
      handlers_(std::move(handlers)),
      cancel_(g_cancellable_new()) {}

Result<std::unique_ptr<StatusNotifier>> StatusNotifier::create(std::string id, std::string title,
                                                               const std::vector<MenuEntry>& menu,
                                                               Handlers handlers) {
  // The constructor is private, so std::make_unique cannot reach it. If the export fails,
  // destroying the item undoes whatever part had succeeded.
  std::unique_ptr<StatusNotifier> item(
      new StatusNotifier(std::move(id), std::move(title), std::move(handlers)));
  if (auto exported = item->export_objects(menu); !exported) return failure(exported.error());
  return item;
}

Result<std::unique_ptr<StatusItem>> make_status_item(std::string id, std::string title,
                                                     const std::vector<MenuEntry>& menu,
                                                     StatusItem::Handlers handlers) {
  auto item = StatusNotifier::create(std::move(id), std::move(title), menu, std::move(handlers));
  if (!item) return failure(item.error());
  return std::unique_ptr<StatusItem>(std::move(item).value());
}

// Stops at the first failure and leaves what was made in the members; the destructor tests each
// handle and so copes with a half-finished export.
Status StatusNotifier::export_objects(const std::vector<MenuEntry>& menu) {
  GError* raw = nullptr;
  bus_.reset(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw));
  GErrorPtr error(raw);
  if (!bus_) return failure(std::string("no session bus for the status item: ") + error_message(error));

  menu_root_.reset(dbusmenu_menuitem_new());
  if (!menu_root_) return failure("cannot create the status item's menu");
  for (const auto& entry : menu) {
    DbusmenuMenuitem* item = dbusmenu_menuitem_new();
    if (!item) return failure("cannot create the menu entry \"" + entry.label + "\"");
    if (entry.id.empty()) {
      dbusmenu_menuitem_property_set(item, DBUSMENU_MENUITEM_PROP_TYPE, DBUSMENU_CLIENT_TYPES_SEPARATOR);
    } else {
      dbusmenu_menuitem_property_set(item, DBUSMENU_MENUITEM_PROP_LABEL, entry.label.c_str());
      dbusmenu_menuitem_property_set_bool(item, DBUSMENU_MENUITEM_PROP_VISIBLE, entry.visible);
      // The item owns its copy of the id and frees it with g_free, so the caller's menu list need
      // not outlive this call.
      g_object_set_data_full(G_OBJECT(item), kEntryIdKey, g_strdup(entry.id.c_str()), g_free);
      g_signal_connect(item, DBUSMENU_MENUITEM_SIGNAL_ITEM_ACTIVATED, G_CALLBACK(on_item_activated), this);
    }
    dbusmenu_menuitem_child_append(menu_root_.get(), item);
    g_object_unref(item);  // the root holds it
  }
  menu_server_.reset(dbusmenu_server_new(kMenuPath));
  if (!menu_server_) return failure("cannot export the status item's menu");
  dbusmenu_server_set_root(menu_server_.get(), menu_root_.get());

  std::unique_ptr<GDBusNodeInfo, NodeInfoUnref> info(g_dbus_node_info_new_for_xml(kIntrospection, nullptr));
  // There is no property setter because the description declares each property read-only.
  static const GDBusInterfaceVTable vtable{on_method_call, on_get_property, nullptr, {}};
  raw = nullptr;
  registration_ = g_dbus_connection_register_object(bus_.get(), kItemPath, info->interfaces[0], &vtable, this,
                                                    nullptr, &raw);
  error.reset(raw);
  if (registration_ == 0)
    return failure(std::string("cannot export the status item: ") + error_message(error));

  // The callbacks run later from the main loop, even when a watcher already owns the name. One
  // path thus serves the first registration and those after a panel restart, and has_host() stays
  // false until the bus has answered.
  watcher_watch_ = g_bus_watch_name_on_connection(
      bus_.get(), kWatcherName, G_BUS_NAME_WATCHER_FLAGS_NONE,
      +[](GDBusConnection*, const gchar*, const gchar*, gpointer self) {
        auto* item = static_cast<StatusNotifier*>(self);
        item->host_present_ = true;
        item->register_with_watcher();
      },
      +[](GDBusConnection*, const gchar*, gpointer self) {
        static_cast<StatusNotifier*>(self)->host_present_ = false;
      },
      this, nullptr);
  return success();
}

// Outside calls are cut off first, the menu is released last. The entries' handlers are
// disconnected by hand because an item still referenced elsewhere would otherwise call into a
// destroyed notifier.
StatusNotifier::~StatusNotifier() {
  g_cancellable_cancel(cancel_.get());
  if (watcher_watch_ != 0) g_bus_unwatch_name(watcher_watch_);
  if (registration_ != 0) g_dbus_connection_unregister_object(bus_.get(), registration_);
  if (menu_root_) {
    GList* children = dbusmenu_menuitem_get_children(menu_root_.get());
    for (GList* child = children; child; child = child->next)
      g_signal_handlers_disconnect_by_data(child->data, this);
  }
  menu_server_.reset();
  menu_root_.reset();
}

// A watcher that appears (at start or later, e.g. after the panel restarted)
// learns of the item by our unique name; the object sits at the usual path.
void StatusNotifier::register_with_watcher() {
  // Asynchronous, so a slow watcher does not hold up the main loop; -1 means the default timeout,
  // which ends in a warning from on_registered.
  g_dbus_connection_call(bus_.get(), kWatcherName, "/StatusNotifierWatcher", kWatcherName,
                         "RegisterStatusNotifierItem",
                         g_variant_new("(s)", g_dbus_connection_get_unique_name(bus_.get())), nullptr,
                         G_DBUS_CALL_FLAGS_NONE, -1, cancel_.get(), on_registered, nullptr);
}

void StatusNotifier::set_icon(std::vector<ArgbPixmap> pixmaps, std::string fallback_icon_name) {
  // The name is kept only when there are no pixmaps, so the host is not offered two competing
  // icons.
  std::string icon_name = pixmaps.empty() ? std::move(fallback_icon_name) : std::string();
  // Compares the full pixel data, and must do so before the moves below empty the arguments.
  if (pixmaps == pixmaps_ && icon_name == icon_name_) return;
  pixmaps_ = std::move(pixmaps);
  icon_name_ = std::move(icon_name);
  icon_changed_ = true;
  announce_later();
}

void StatusNotifier::set_tooltip(std::string text) {
  if (text == tooltip_) return;
  tooltip_ = std::move(text);
  tooltip_changed_ = true;
  announce_later();
}

// A set announce_ means a callback is already pending, and it will pick up later changes through
// the flags. Three set_icon calls with different images and one new tooltip in the same turn give
// one NewIcon and one NewToolTip.
void StatusNotifier::announce_later() {
  if (announce_) return;
  announce_.reset(g_idle_source_new());
  g_source_set_callback(
      announce_.get(),
      +[](gpointer self) -> gboolean {
        static_cast<StatusNotifier*>(self)->announce_changes();
        return G_SOURCE_REMOVE;
      },
      this, nullptr);
  // This is the calling thread's context, or the global default when it is null. The fields have
  // no lock, so the setters belong on the thread that owns the item.
  g_source_attach(announce_.get(), g_main_context_get_thread_default());
}

void StatusNotifier::announce_changes() {
  // Cleared first, so that a change made from here on schedules a new callback.
  announce_.reset();
  // The signals carry no value: the host reads the properties afterwards. A change undone before
  // the idle turn is still announced, as the flags do not compare with what was last sent.
  if (std::exchange(icon_changed_, false)) emit_signal("NewIcon", nullptr);
  if (std::exchange(tooltip_changed_, false)) emit_signal("NewToolTip", nullptr);
}

void StatusNotifier::emit_signal(const char* name, GVariant* parameters) {
  if (!bus_) return;
  g_dbus_connection_emit_signal(bus_.get(), nullptr, kItemPath, kItemInterface, name, parameters, nullptr);
}

// Returns a floating variant for GDBus to take over. Null means an unknown name, for which
// on_get_property must set an error.
GVariant* StatusNotifier::property(const gchar* name) const {
  const std::string_view n = name;
  if (n == "Category") return g_variant_new_string("ApplicationStatus");
  if (n == "Id") return g_variant_new_string(id_.c_str());
  if (n == "Title") return g_variant_new_string(title_.c_str());
  if (n == "Status") return g_variant_new_string("Active");
  if (n == "IconName") return g_variant_new_string(icon_name_.c_str());
  if (n == "IconPixmap") return pixmaps_variant(pixmaps_);
  // The fields are icon name, icon pixmaps, title and description; the whole text goes in as the
  // title.
  if (n == "ToolTip") return g_variant_new("(s@a(iiay)ss)", "", pixmaps_variant({}), tooltip_.c_str(), "");
  if (n == "Menu") return g_variant_new_object_path(kMenuPath);
  // False tells the host that a left click has a meaning of its own, so that it sends Activate
  // instead of opening the menu.
  if (n == "ItemIsMenu") return g_variant_new_boolean(FALSE);
  return nullptr;
}

// Every path answers the invocation exactly once, because answering gives up our reference to it.
void StatusNotifier::method_call(const gchar* method, GVariant* parameters,
                                 GDBusMethodInvocation* invocation) {
  const std::string_view m = method;
  if (m == "Activate" || m == "ContextMenu" || m == "SecondaryActivate") {
    gint32 x = 0;
    gint32 y = 0;
    g_variant_get(parameters, "(ii)", &x, &y);
    // Answer first: the handler may show a window and the host must not wait for it.
    g_dbus_method_invocation_return_value(invocation, nullptr);
    const auto& handler = m == "Activate" ? handlers_.activate : handlers_.other_click;
    if (handler) guarded(method, [&] { handler(x, y); });
    return;
  }
  // Answered but otherwise ignored, so a host that forwards the wheel gets no error.
  if (m == "Scroll") {
    g_dbus_method_invocation_return_value(invocation, nullptr);
    return;
  }
  // GDBus itself turns away methods absent from the description, so this covers one declared there
  // but not handled above.
  g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD, "no method %s",
                                        method);
}

void StatusNotifier::on_method_call(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                    const gchar* method, GVariant* parameters,
                                    GDBusMethodInvocation* invocation, gpointer self) {
  // GDBus calls back in the context where export_objects registered the object, and that has to be
  // the main thread's, since the fields and handlers are used without a lock.
  assert_main_thread("a tray D-Bus call");
  static_cast<StatusNotifier*>(self)->method_call(method, parameters, invocation);
}

GVariant* StatusNotifier::on_get_property(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                          const gchar* name, GError** error, gpointer self) {
  GVariant* value = static_cast<const StatusNotifier*>(self)->property(name);
  if (!value) g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", name);
  return value;
}

// Separators have no stored id and are skipped; an id that matches no entry changes nothing.
void StatusNotifier::set_entry_visible(std::string_view id, bool visible) {
  if (!menu_root_) return;
  for (GList* child = dbusmenu_menuitem_get_children(menu_root_.get()); child; child = child->next) {
    auto* item = static_cast<DbusmenuMenuitem*>(child->data);
    const auto* entry = static_cast<const char*>(g_object_get_data(G_OBJECT(item), kEntryIdKey));
    if (entry && id == entry)
      dbusmenu_menuitem_property_set_bool(item, DBUSMENU_MENUITEM_PROP_VISIBLE, visible);
  }
}

void StatusNotifier::on_item_activated(DbusmenuMenuitem* item, guint, gpointer self) {
  auto* notifier = static_cast<StatusNotifier*>(self);
  // The text belongs to the item, so the handler gets a view it must copy to keep beyond the call.
  const auto* id = static_cast<const char*>(g_object_get_data(G_OBJECT(item), kEntryIdKey));
  if (id && notifier->handlers_.menu_choice)
    guarded("menu choice", [&] { notifier->handlers_.menu_choice(id); });
}

}  // namespace okaylight
