#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include <glib.h>
#include <nlohmann/json.hpp>

#include "base/glib_ptr.hpp"
#include "base/json_limits.hpp"
#include "base/result.hpp"

namespace okaylight {

// The file form of a store: indented by two spaces per level, one member or
// element per line, ": " between a name and its value, the members of every
// object in ascending byte order of their names, UTF-8, no line break after
// the final brace. Empty objects and arrays are written as {} and [].
// Containers nested eight levels deep or more are written on one line, in
// the same member order without spaces, so that the file grows with the
// size of the value and not with the square of its depth. `value` nests no
// deeper than kMaxJsonDepth.
std::string format_store_file(const Json& value);

struct KvStoreOptions {
  // Write the file this long after the last change.
  bool auto_save = true;
  // Entries present before the file is read; none when they nest deeper
  // than a file may.
  Json defaults = Json::object();
};

// A key-value store kept in one JSON file whose top level is an object.
// Lives on the thread that runs `context`; the automatic save is a timeout
// on that context.
class KvStore {
 public:
  static constexpr unsigned kAutoSaveDelayMs = 100;

  // Opens the store: the defaults overlaid with the file's members. A
  // missing, unreadable or malformed file, one nested deeper than
  // kMaxJsonDepth, or one whose top level is not an object, opens as the
  // defaults alone; the next save replaces it. Temporary files that killed
  // saves left beside the file are removed.
  KvStore(std::filesystem::path file, KvStoreOptions options, GMainContext* context = nullptr);
  // Writes a change that is still waiting for its automatic save.
  ~KvStore();
  KvStore(const KvStore&) = delete;
  KvStore& operator=(const KvStore&) = delete;

  // The value of `key`, or nothing when the key does not exist.
  std::optional<Json> get(const std::string& key) const;
  // Refuses a value nested so deep that the file could not be read back.
  Status set(const std::string& key, Json value);
  // Writes the file now (creating its folder) and cancels a pending
  // automatic save. The file is replaced atomically: a crash leaves either
  // the old or the new content, never a truncated file.
  Status save();

  const std::filesystem::path& file() const { return file_; }
  bool save_pending() const { return autosave_ != nullptr; }

 private:
  void load_file();
  void changed();
  static gboolean on_autosave(gpointer self);

  std::filesystem::path file_;
  KvStoreOptions options_;
  GMainContext* context_;
  Json entries_ = Json::object();
  GSourcePtr autosave_;
};

}  // namespace okaylight
