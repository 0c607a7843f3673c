/*
 * Opens key-value stores by file name on first request and keeps them in a map, so later requests
 * for a name share one object.
 */
#include "store/store_registry.hpp"

#include <utility>

namespace okaylight {

bool is_plain_file_name(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

StoreRegistry::StoreRegistry(std::filesystem::path folder, GMainContext* context)
    : folder_(std::move(folder)), context_(context) {}

Result<KvStore*> StoreRegistry::load(const std::string& name, KvStoreOptions options) {
  // Checked before the join below, where an absolute name would replace folder_ altogether.
  if (!is_plain_file_name(name)) return failure("store path must be a plain file name: " + name);
  if (auto open = stores_.find(name); open != stores_.end()) return open->second.get();
  auto store = std::make_unique<KvStore>(folder_ / name, std::move(options), context_);
  // Read before the move empties `store`; the map's unique_ptr keeps the object at this address as
  // other names are added.
  KvStore* opened = store.get();
  stores_.emplace(name, std::move(store));
  return opened;
}

Result<KvStore*> StoreRegistry::loaded(const std::string& name) {
  auto open = stores_.find(name);
  if (open == stores_.end()) return failure("store not loaded: " + name);
  return open->second.get();
}

}  // namespace okaylight
