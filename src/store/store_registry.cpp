#include "store/store_registry.hpp"

#include <utility>

namespace okaylight {

namespace {

Result<std::string> text_member(const Json& args, const char* name, std::string_view operation) {
  auto found = args.is_object() ? args.find(name) : args.end();
  if (found == args.end() || !found->is_string()) {
    return failure("invalid arguments for store:" + std::string(operation) + ": `" + name +
                   "` must be a text");
  }
  return found->get<std::string>();
}

Json optional_value(const std::optional<Json>& value) { return value ? *value : Json(nullptr); }

}  // namespace

bool is_plain_file_name(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

StoreRegistry::StoreRegistry(std::filesystem::path folder, GMainContext* context)
    : folder_(std::move(folder)), context_(context) {}

Result<KvStore*> StoreRegistry::open_store(const Json& args) {
  auto path = text_member(args, "path", "load");
  if (!path) return failure(path.error());
  const std::string& name = path.value();
  if (!is_plain_file_name(name)) return failure("store path must be a plain file name: " + name);
  // A store that is already open is shared, as it was first opened.
  if (auto open = stores_.find(name); open != stores_.end()) return open->second.get();

  KvStoreOptions options;
  if (auto auto_save = args.find("autoSave"); auto_save != args.end() && !auto_save->is_null()) {
    if (!auto_save->is_boolean())
      return failure("invalid arguments for store:load: `autoSave` must be a boolean");
    options.auto_save = auto_save->get<bool>();
  }
  if (auto defaults = args.find("defaults"); defaults != args.end() && !defaults->is_null()) {
    if (!defaults->is_object())
      return failure("invalid arguments for store:load: `defaults` must be an object");
    options.defaults = *defaults;
  }
  auto store = std::make_unique<KvStore>(folder_ / name, std::move(options), context_);
  KvStore* opened = store.get();
  stores_.emplace(name, std::move(store));
  return opened;
}

Result<KvStore*> StoreRegistry::open(const std::string& name) {
  Json args = Json::object();
  args["path"] = name;
  return open_store(args);
}

Result<KvStore*> StoreRegistry::loaded_store(const Json& args) {
  auto path = text_member(args, "path", "call");
  if (!path) return failure(path.error());
  auto open = stores_.find(path.value());
  if (open == stores_.end()) return failure("store not loaded: " + path.value());
  return open->second.get();
}

std::optional<Result<Json>> StoreRegistry::call(std::string_view operation, const Json& args) {
  if (operation == "load") {
    auto store = open_store(args);
    if (!store) return Result<Json>(failure(store.error()));
    return Result<Json>(Json(nullptr));
  }

  static const char* const kOperations[] = {"get",  "set",    "delete",  "has",    "clear",  "reset",
                                            "keys", "values", "entries", "length", "reload", "save"};
  bool known = false;
  for (const char* name : kOperations) known = known || operation == name;
  if (!known) return std::nullopt;

  auto found = loaded_store(args);
  if (!found) return Result<Json>(failure(found.error()));
  KvStore& store = *found.value();

  if (operation == "clear") {
    store.clear();
    return Result<Json>(Json(nullptr));
  }
  if (operation == "reset") {
    store.reset();
    return Result<Json>(Json(nullptr));
  }
  if (operation == "reload") {
    store.reload();
    return Result<Json>(Json(nullptr));
  }
  if (operation == "keys") return Result<Json>(Json(store.keys()));
  if (operation == "values") return Result<Json>(store.values());
  if (operation == "entries") return Result<Json>(store.entries());
  if (operation == "length") return Result<Json>(Json(store.length()));
  if (operation == "save") {
    Status saved = store.save();
    if (!saved) return Result<Json>(failure(saved.error()));
    return Result<Json>(Json(nullptr));
  }

  auto key = text_member(args, "key", operation);
  if (!key) return Result<Json>(failure(key.error()));
  if (operation == "get") {
    std::optional<Json> value = store.get(key.value());
    Json answer = Json::object();
    answer["exists"] = value.has_value();
    answer["value"] = optional_value(value);
    return Result<Json>(std::move(answer));
  }
  if (operation == "has") return Result<Json>(Json(store.has(key.value())));
  if (operation == "delete") return Result<Json>(Json(store.remove(key.value())));
  // set
  auto value = args.find("value");
  Status stored = store.set(key.value(), value == args.end() ? Json(nullptr) : *value);
  if (!stored) return Result<Json>(failure(stored.error()));
  return Result<Json>(Json(nullptr));
}

}  // namespace okaylight
