/*
 * Takes one snapshot of a PipeWire daemon's nodes, links and clients by running a private main
 * loop until the answer is whole, fails or times out. Registry announcements fill the graph, and
 * links and clients are also bound, because their info events bring the state and properties still
 * needed. Two syncs mark the ends of these two steps, each answered after the events asked for
 * before it. The callbacks share one Query, whose finish() stops the loop; only a completed query
 * yields a graph, never a partial one.
 */
#include "camera/linux/pipewire_graph.hpp"

#include <pipewire/pipewire.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include "base/linux_files.hpp"

// libpipewire's method macros (pw_registry_add_listener and the like) are
// GNU statement expressions; that is how the library is meant to be used.
#ifdef __clang__
#pragma clang diagnostic ignored "-Wgnu-statement-expression"
#endif

namespace okaylight {

namespace {

struct MainLoopDeleter {
  void operator()(pw_main_loop* loop) const { pw_main_loop_destroy(loop); }
};
struct ContextDeleter {
  void operator()(pw_context* context) const { pw_context_destroy(context); }
};
struct CoreDeleter {
  void operator()(pw_core* core) const { pw_core_disconnect(core); }
};
struct ProxyDeleter {
  void operator()(pw_proxy* proxy) const { pw_proxy_destroy(proxy); }
};
using ProxyPtr = std::unique_ptr<pw_proxy, ProxyDeleter>;

std::string_view text_or_empty(const char* text) { return text ? text : ""; }

std::optional<std::uint32_t> id_value(const spa_dict* props, const char* key) {
  const std::optional<unsigned long> value =
      linux_files::parse_decimal(text_or_empty(spa_dict_lookup(props, key)));
  // A number too large for an id gives none; a plain cast would wrap it, 4294967296 becoming 0.
  if (!value || *value > UINT32_MAX) return std::nullopt;
  return static_cast<std::uint32_t>(*value);
}

std::optional<long> pid_value(const spa_dict* props, const char* key) {
  const std::optional<unsigned long> value =
      linux_files::parse_decimal(text_or_empty(spa_dict_lookup(props, key)));
  if (!value) return std::nullopt;
  return static_cast<long>(*value);
}

struct Query;

// A link or client bound for its info: link state and a client's full
// properties are not in the registry's announcement.
struct Bound {
  Query* query = nullptr;
  // An index rather than a pointer, since the graph's vectors move their elements as they grow
  // while announcements come in.
  std::size_t index = 0;  // into the graph's links or clients
  ProxyPtr proxy;
  spa_hook listener{};
  ~Bound() {
    // The link is null until a listener was added, as when the bind gave no proxy. The hook is
    // removed here, before the members, and with them the proxy, are destroyed.
    if (listener.link.next) spa_hook_remove(&listener);
  }
};

struct Query {
  pw_main_loop* loop = nullptr;
  pw_core* core = nullptr;
  pw_registry* registry = nullptr;
  CameraGraph graph;
  std::vector<std::unique_ptr<Bound>> bound;
  // Two rounds: the registry's listing, then the bound objects' infos.
  int round = 0;
  int pending = 0;
  // Stays false unless the second done event arrives, so a loop that never ran or was stopped
  // early gives no graph.
  bool complete = false;

  void finish(bool whole) {
    complete = whole;
    pw_main_loop_quit(loop);
  }
};

// Runs a callback's work; a failure there (out of memory) ends the query
// unanswered rather than crossing into libpipewire.
template <class Work>
void guarded(Query& query, Work&& work) {
  try {
    work();
  } catch (...) {
    query.finish(false);
  }
}

void on_link_info(void* data, const pw_link_info* info) {
  auto& bound = *static_cast<Bound*>(data);
  guarded(*bound.query, [&] {
    GraphLink& link = bound.query->graph.links[bound.index];
    link.output_node = info->output_node_id;
    link.input_node = info->input_node_id;
    link.active = info->state == PW_LINK_STATE_ACTIVE;
  });
}

void on_client_info(void* data, const pw_client_info* info) {
  auto& bound = *static_cast<Bound*>(data);
  guarded(*bound.query, [&] {
    if (!info->props) return;
    GraphClient& client = bound.query->graph.clients[bound.index];
    client.socket_pid = pid_value(info->props, PW_KEY_SEC_PID);
    client.process_id = pid_value(info->props, PW_KEY_APP_PROCESS_ID);
    client.application = text_or_empty(spa_dict_lookup(info->props, PW_KEY_APP_NAME));
    client.binary = text_or_empty(spa_dict_lookup(info->props, PW_KEY_APP_PROCESS_BINARY));
    client.sandboxed_app = text_or_empty(spa_dict_lookup(info->props, "pipewire.access.portal.app_id"));
  });
}

// libpipewire's event tables, with only the events the query listens to.
template <class Events>
Events events_with(std::uint32_t version, void (*fill)(Events&)) {
  // Zeroed first, so events without a handler are null and libpipewire passes over them.
  Events events{};
  events.version = version;
  fill(events);
  return events;
}

const pw_link_events kLinkEvents = events_with<pw_link_events>(
    PW_VERSION_LINK_EVENTS, [](pw_link_events& events) { events.info = on_link_info; });
const pw_client_events kClientEvents = events_with<pw_client_events>(
    PW_VERSION_CLIENT_EVENTS, [](pw_client_events& events) { events.info = on_client_info; });

void bind(Query& query, std::uint32_t id, const char* type, std::uint32_t version, const void* events,
          std::size_t index) {
  // Allocated on the heap, because libpipewire keeps the addresses of the hook and of the Bound
  // handed over as data; moving the unique_ptr into the vector leaves both in place.
  auto bound = std::make_unique<Bound>();
  bound->query = &query;
  bound->index = index;
  bound->proxy.reset(static_cast<pw_proxy*>(pw_registry_bind(query.registry, id, type, version, 0)));
  // Without a proxy the entry stays in the graph with what the announcement gave: a link counts as
  // inactive, a client has only its id.
  if (!bound->proxy) return;
  pw_proxy_add_object_listener(bound->proxy.get(), &bound->listener, events, bound.get());
  query.bound.push_back(std::move(bound));
}

void on_global(void* data, std::uint32_t id, std::uint32_t, const char* type, std::uint32_t,
               const spa_dict* props) {
  auto& query = *static_cast<Query*>(data);
  guarded(query, [&] {
    // A node's announcement already holds what the graph needs, so it is not bound.
    if (std::strcmp(type, PW_TYPE_INTERFACE_Node) == 0 && props) {
      GraphNode node;
      node.id = id;
      node.media_class = text_or_empty(spa_dict_lookup(props, PW_KEY_MEDIA_CLASS));
      node.application = text_or_empty(spa_dict_lookup(props, PW_KEY_APP_NAME));
      node.client_id = id_value(props, PW_KEY_CLIENT_ID);
      query.graph.nodes.push_back(std::move(node));
    } else if (std::strcmp(type, PW_TYPE_INTERFACE_Link) == 0) {
      GraphLink link;
      if (props) {
        link.output_node = id_value(props, PW_KEY_LINK_OUTPUT_NODE).value_or(0);
        link.input_node = id_value(props, PW_KEY_LINK_INPUT_NODE).value_or(0);
      }
      // The entry goes in before the bind, which is given the index of the last element: a size of
      // 3 gives index 2.
      query.graph.links.push_back(link);
      bind(query, id, PW_TYPE_INTERFACE_Link, PW_VERSION_LINK, &kLinkEvents, query.graph.links.size() - 1);
    } else if (std::strcmp(type, PW_TYPE_INTERFACE_Client) == 0) {
      GraphClient client;
      client.id = id;
      query.graph.clients.push_back(std::move(client));
      bind(query, id, PW_TYPE_INTERFACE_Client, PW_VERSION_CLIENT, &kClientEvents,
           query.graph.clients.size() - 1);
    }
  });
}

const pw_registry_events kRegistryEvents = events_with<pw_registry_events>(
    PW_VERSION_REGISTRY_EVENTS, [](pw_registry_events& events) { events.global = on_global; });

void on_done(void* data, std::uint32_t id, int seq) {
  auto& query = *static_cast<Query*>(data);
  if (id != PW_ID_CORE || seq != query.pending) return;
  // The first done event follows the whole listing, by which time on_global has sent its binds. A
  // second sync sent now is answered behind their info events, so the second done event means the
  // graph is full.
  if (query.round++ == 0) {
    query.pending = pw_core_sync(query.core, PW_ID_CORE, 0);
  } else {
    query.finish(true);
  }
}

void on_error(void* data, std::uint32_t id, int, int, const char*) {
  // An object that went away while being bound is no failure of the query;
  // the connection's own is.
  if (id == PW_ID_CORE) static_cast<Query*>(data)->finish(false);
}

const pw_core_events kCoreEvents =
    events_with<pw_core_events>(PW_VERSION_CORE_EVENTS, [](pw_core_events& events) {
      events.done = on_done;
      events.error = on_error;
    });

void on_timeout(void* data, std::uint64_t) { static_cast<Query*>(data)->finish(false); }

}  // namespace

std::optional<CameraGraph> read_pipewire_graph(std::chrono::milliseconds timeout) {
  static std::once_flag initialised;
  std::call_once(initialised, [] { pw_init(nullptr, nullptr); });

  // The owners are declared in this order so that destruction runs backwards: registry, core,
  // context, loop, each before what it was made from.
  const std::unique_ptr<pw_main_loop, MainLoopDeleter> loop(pw_main_loop_new(nullptr));
  if (!loop) return std::nullopt;
  pw_loop* events = pw_main_loop_get_loop(loop.get());
  const std::unique_ptr<pw_context, ContextDeleter> context(pw_context_new(events, nullptr, 0));
  if (!context) return std::nullopt;
  const std::unique_ptr<pw_core, CoreDeleter> core(pw_context_connect(context.get(), nullptr, 0));
  if (!core) return std::nullopt;

  Query query;
  query.loop = loop.get();
  query.core = core.get();
  spa_hook core_listener{};
  pw_core_add_listener(core.get(), &core_listener, &kCoreEvents, &query);
  const ProxyPtr registry(
      reinterpret_cast<pw_proxy*>(pw_core_get_registry(core.get(), PW_VERSION_REGISTRY, 0)));
  if (!registry) {
    spa_hook_remove(&core_listener);
    return std::nullopt;
  }
  query.registry = reinterpret_cast<pw_registry*>(registry.get());
  spa_hook registry_listener{};
  pw_registry_add_listener(query.registry, &registry_listener, &kRegistryEvents, &query);
  // Sent after the registry request, so its done event comes behind the announcements.
  query.pending = pw_core_sync(core.get(), PW_ID_CORE, 0);

  spa_source* timer = pw_loop_add_timer(events, on_timeout, &query);
  // Without a timer nothing would bound the wait, so the loop is not run and the query ends
  // incomplete.
  if (timer) {
    const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(timeout).count();
    // 1500 ms become 1 s and 500'000'000 ns. The timeout has to be above zero, as a zero value
    // disarms the timer.
    timespec after{.tv_sec = static_cast<time_t>(nanoseconds / 1'000'000'000),
                   .tv_nsec = static_cast<long>(nanoseconds % 1'000'000'000)};
    timespec once{};
    pw_loop_update_timer(events, timer, &after, &once, false);
    pw_main_loop_run(loop.get());
    pw_loop_destroy_source(events, timer);
  }

  // The bound proxies and the hooks go while the core is still connected. The two hooks below live
  // in this stack frame and must be out of libpipewire's lists before it ends.
  query.bound.clear();
  spa_hook_remove(&registry_listener);
  spa_hook_remove(&core_listener);
  if (!query.complete) return std::nullopt;
  // The graph is a member of a local, so without the move it would be copied.
  return std::move(query.graph);
}

}  // namespace okaylight
