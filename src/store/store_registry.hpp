#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "store/kv_store.hpp"

namespace okaylight {

// The stores the page has opened, each named by its file name inside the
// application's own folder.
class StoreRegistry {
 public:
  StoreRegistry(std::filesystem::path folder, GMainContext* context = nullptr);

  // Opens the store in the file `name` with `options`. A store that is
  // already open is shared, as it was first opened. Refused when `name` is
  // not a plain file name.
  Result<KvStore*> load(const std::string& name, KvStoreOptions options);
  // The store opened under `name`; refused when none is.
  Result<KvStore*> loaded(const std::string& name);
  // The store in the file `name` for the native core's own entries: the one
  // the page has opened, or else opened as the page opens it (automatic
  // save, no defaults) and shared with the page from then on.
  Result<KvStore*> open(const std::string& name) { return load(name, {}); }

 private:
  std::filesystem::path folder_;
  GMainContext* context_;
  std::map<std::string, std::unique_ptr<KvStore>> stores_;
};

// Whether `name` names a file directly inside a folder: not empty, no path
// separator, not "." or "..". The page must not reach outside the
// application's folder.
bool is_plain_file_name(std::string_view name);

}  // namespace okaylight
