#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "store/kv_store.hpp"

namespace okaylight {

// The stores the page has opened, each named by its file name inside the
// application's own folder. Answers the page's `store:*` calls.
class StoreRegistry {
 public:
  StoreRegistry(std::filesystem::path folder, GMainContext* context = nullptr);

  // `operation` is the part after "store:"; std::nullopt when it is not a
  // store operation.
  std::optional<Result<Json>> call(std::string_view operation, const Json& args);
  // The store in the file `name` for the native core's own entries: the one
  // the page has opened, or else opened as the page opens it (automatic
  // save, no defaults) and shared with the page from then on.
  Result<KvStore*> open(const std::string& name);

 private:
  Result<KvStore*> open_store(const Json& args);
  Result<KvStore*> loaded_store(const Json& args);

  std::filesystem::path folder_;
  GMainContext* context_;
  std::map<std::string, std::unique_ptr<KvStore>> stores_;
};

// Whether `name` names a file directly inside a folder: not empty, no path
// separator, not "." or "..". The page must not reach outside the
// application's folder.
bool is_plain_file_name(std::string_view name);

}  // namespace okaylight
