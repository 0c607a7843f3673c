/*
 * Keeps a set of named JSON values in memory and mirrors it to one file. Loading lays the file's
 * members over the defaults. Reads are answered from memory, and each effective change goes
 * through changed(), which, with auto_save on, starts a timer on the given GLib context. When the
 * timer fires, or when save() is called directly, the whole set is formatted and replaces the
 * file. The pending timer is the state that set(), save(), reload() and the destructor share.
 */
#include "kv_store.hpp"

#include <algorithm>
#include <cerrno>
#include <utility>

namespace okaylight {

namespace {

void append_indent(std::string& out, int depth) { out.append(static_cast<std::size_t>(depth) * 2, ' '); }

void append_scalar(std::string& out, const Json& value) {
  // Text that is not valid UTF-8 is written with replacement characters
  // rather than failing the whole save.
  out += value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Recurses through objects and arrays, two spaces per level. The caller has already written the
// indent and name of this value, so only inner lines and the closing bracket are indented here.
// {"b":[1],"a":{}} comes out with "a" first, {} kept on one line and 1 indented by four spaces.
void append_value(std::string& out, const Json& value, int depth) {
  if (value.is_object()) {
    if (value.empty()) {
      out += "{}";
      return;
    }
    std::vector<const std::string*> names;
    names.reserve(value.size());
    for (const auto& [name, member] : value.items()) names.push_back(&name);
    // std::string compares as unsigned bytes: ascending byte order.
    std::sort(names.begin(), names.end(), [](const auto* a, const auto* b) { return *a < *b; });
    out += "{\n";
    for (std::size_t i = 0; i < names.size(); ++i) {
      append_indent(out, depth + 1);
      // Wrapping the name in a Json value gets it quoted and escaped like any other string.
      append_scalar(out, Json(*names[i]));
      out += ": ";
      append_value(out, value.at(*names[i]), depth + 1);
      out += i + 1 < names.size() ? ",\n" : "\n";
    }
    append_indent(out, depth);
    out += '}';
  } else if (value.is_array()) {
    if (value.empty()) {
      out += "[]";
      return;
    }
    out += "[\n";
    for (std::size_t i = 0; i < value.size(); ++i) {
      append_indent(out, depth + 1);
      append_value(out, value[i], depth + 1);
      out += i + 1 < value.size() ? ",\n" : "\n";
    }
    append_indent(out, depth);
    out += ']';
  } else {
    append_scalar(out, value);
  }
}

// A file that is missing, unreadable, malformed or not an object at the top gives an empty object.
// Parsing runs with exceptions off, so bad text yields a discarded value, which fails the
// is_object() test.
Json read_object_file(const std::filesystem::path& file) {
  gchar* raw = nullptr;
  gsize length = 0;
  if (!g_file_get_contents(file.c_str(), &raw, &length, nullptr)) return Json::object();
  GCharPtr text(raw);
  Json parsed = Json::parse(text.get(), text.get() + length, nullptr, false);
  if (!parsed.is_object()) return Json::object();
  return parsed;
}

}  // namespace

std::string format_store_file(const Json& value) {
  std::string out;
  append_value(out, value, 0);
  return out;
}

KvStore::KvStore(std::filesystem::path file, KvStoreOptions options, GMainContext* context)
    : file_(std::move(file)), options_(std::move(options)), context_(context) {
  // load_file() and reset() copy the defaults into entries_, which must be an object to be indexed
  // by name.
  if (!options_.defaults.is_object()) options_.defaults = Json::object();
  load_file();
}

KvStore::~KvStore() {
  // A set handle means a change is still waiting for its delay; without this write it would be
  // lost.
  if (autosave_) {
    // Nobody is left to hear about a failure here; the file keeps its old content.
    (void)save();
  }
}

void KvStore::load_file() {
  entries_ = options_.defaults;
  Json stored = read_object_file(file_);
  // Only top-level names are merged: defaults {"a":1,"b":{"x":1}} with a stored {"b":{"y":2}} give
  // {"a":1,"b":{"y":2}}.
  for (auto& [name, value] : stored.items()) entries_[name] = std::move(value);
}

// A stored null comes back as a Json null, distinct from nullopt for an absent name.
std::optional<Json> KvStore::get(const std::string& key) const {
  auto found = entries_.find(key);
  if (found == entries_.end()) return std::nullopt;
  return *found;
}

void KvStore::set(const std::string& key, Json value) {
  entries_[key] = std::move(value);
  changed();
}

bool KvStore::remove(const std::string& key) {
  bool existed = entries_.erase(key) > 0;
  if (existed) changed();
  return existed;
}

bool KvStore::has(const std::string& key) const { return entries_.contains(key); }

void KvStore::clear() {
  entries_ = Json::object();
  changed();
}

void KvStore::reset() {
  entries_ = options_.defaults;
  changed();
}

std::vector<std::string> KvStore::keys() const {
  std::vector<std::string> names;
  names.reserve(entries_.size());
  for (const auto& [name, value] : entries_.items()) names.push_back(name);
  return names;
}

Json KvStore::values() const {
  Json list = Json::array();
  for (const auto& [name, value] : entries_.items()) list.push_back(value);
  return list;
}

Json KvStore::entries() const {
  Json list = Json::array();
  for (const auto& [name, value] : entries_.items()) list.push_back(Json::array({name, value}));
  return list;
}

std::size_t KvStore::length() const { return entries_.size(); }

void KvStore::reload() {
  // Unsaved changes are dropped together with their pending write.
  autosave_.reset();
  load_file();
}

Status KvStore::save() {
  // This write covers whatever the timer was waiting for. After a failure nothing is rescheduled:
  // the values stay in memory until the next change or save.
  autosave_.reset();
  std::string folder = file_.parent_path().string();
  if (!folder.empty() && g_mkdir_with_parents(folder.c_str(), 0700) != 0) {
    return failure("cannot create the folder " + folder + ": " + g_strerror(errno));
  }
  const std::string text = format_store_file(entries_);
  GError* raw = nullptr;
  // CONSISTENT writes a temporary file in the same folder and renames it
  // over the old one; DURABLE syncs it to disk first.
  bool written = g_file_set_contents_full(
      file_.c_str(), text.data(), static_cast<gssize>(text.size()),
      static_cast<GFileSetContentsFlags>(G_FILE_SET_CONTENTS_CONSISTENT | G_FILE_SET_CONTENTS_DURABLE),
      0644, &raw);
  GErrorPtr error(raw);
  if (!written) return failure("cannot write " + file_.string() + ": " + error_message(error));
  return success();
}

void KvStore::changed() {
  if (!options_.auto_save) return;
  // Every change restarts the delay: the file is written once the changes pause.
  GSource* source = g_timeout_source_new(kAutoSaveDelayMs);
  // The callback holds a bare pointer to the store, so a pending source must not outlive it.
  g_source_set_callback(source, &KvStore::on_autosave, this, nullptr);
  g_source_attach(source, context_);
  autosave_.reset(source);
}

gboolean KvStore::on_autosave(gpointer self) {
  auto* store = static_cast<KvStore*>(self);
  // Release our handle before saving: the source is finished either way.
  GSource* finished = store->autosave_.release();
  // release() gave up ownership without dropping the reference, so it is dropped here; GLib holds
  // its own during the dispatch.
  g_source_unref(finished);
  Status saved = store->save();
  if (!saved) g_warning("automatic save of a store failed: %s", saved.error().c_str());
  return G_SOURCE_REMOVE;
}

}  // namespace okaylight
