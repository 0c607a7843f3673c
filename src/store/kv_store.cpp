#include "store/kv_store.hpp"

#include <algorithm>
#include <cerrno>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

namespace okaylight {

namespace {

// Containers this deep or deeper are written on one line: indenting every
// level would make the file grow with the square of the nesting.
constexpr int kIndentedDepth = 8;

// Before a member, an element or a closing bracket: a new line indented to
// `level`, or nothing inside a container written on one line.
void break_line(std::string& out, bool one_line, int level) {
  if (one_line) return;
  out += '\n';
  out.append(static_cast<std::size_t>(level) * 2, ' ');
}

void append_scalar(std::string& out, const Json& value) {
  // Text that is not valid UTF-8 is written with replacement characters
  // rather than failing the whole save.
  out += value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Recursion is bounded: a store holds nothing nested deeper than kMaxJsonDepth.
void append_value(std::string& out, const Json& value, int depth) {
  if (!value.is_structured()) {
    append_scalar(out, value);
    return;
  }
  const bool object = value.is_object();
  out += object ? '{' : '[';
  if (value.empty()) {
    out += object ? '}' : ']';
    return;
  }
  const bool one_line = depth >= kIndentedDepth;
  if (object) {
    std::vector<const std::string*> names;
    names.reserve(value.size());
    for (const auto& [name, member] : value.items()) names.push_back(&name);
    // std::string compares as unsigned bytes: ascending byte order.
    std::sort(names.begin(), names.end(), [](const auto* a, const auto* b) { return *a < *b; });
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (i > 0) out += ',';
      break_line(out, one_line, depth + 1);
      append_scalar(out, Json(*names[i]));
      out += one_line ? ":" : ": ";
      append_value(out, value.at(*names[i]), depth + 1);
    }
  } else {
    for (std::size_t i = 0; i < value.size(); ++i) {
      if (i > 0) out += ',';
      break_line(out, one_line, depth + 1);
      append_value(out, value[i], depth + 1);
    }
  }
  break_line(out, one_line, depth);
  out += object ? '}' : ']';
}

Json read_object_file(const std::filesystem::path& file) {
  gchar* raw = nullptr;
  gsize length = 0;
  if (!g_file_get_contents(file.c_str(), &raw, &length, nullptr)) return Json::object();
  GCharPtr text(raw);
  Result<Json> parsed = parse_bounded_json(std::string_view(text.get(), length));
  if (!parsed || !parsed.value().is_object()) return Json::object();
  return std::move(parsed).value();
}

// Whether `name` is `base` followed by the suffix GLib gives the temporary
// file of an atomic write: a dot and six letters or digits.
bool is_temporary_sibling(std::string_view name, std::string_view base) {
  constexpr std::size_t kSuffix = 7;
  if (name.size() != base.size() + kSuffix || !name.starts_with(base) || name[base.size()] != '.')
    return false;
  return std::all_of(name.end() - (kSuffix - 1), name.end(), [](char c) { return g_ascii_isalnum(c); });
}

// A save killed between writing its temporary file and renaming it leaves
// the temporary file behind for good; no other writer uses these names.
void remove_stale_temporary_files(const std::filesystem::path& file) {
  std::error_code error;
  std::filesystem::directory_iterator entry(file.parent_path(), error);
  const std::string base = file.filename().string();
  for (std::filesystem::directory_iterator end; !error && entry != end; entry.increment(error)) {
    if (!is_temporary_sibling(entry->path().filename().string(), base)) continue;
    std::error_code ignored;
    if (entry->is_regular_file(ignored)) std::filesystem::remove(entry->path(), ignored);
  }
}

}  // namespace

std::string format_store_file(const Json& value) {
  std::string out;
  append_value(out, value, 0);
  return out;
}

KvStore::KvStore(std::filesystem::path file, KvStoreOptions options, GMainContext* context)
    : file_(std::move(file)), options_(std::move(options)), context_(context) {
  if (!options_.defaults.is_object() || nests_deeper_than(options_.defaults, kMaxJsonDepth)) {
    options_.defaults = Json::object();
  }
  // No save of this store is under way yet: any temporary file is a leftover.
  remove_stale_temporary_files(file_);
  load_file();
}

KvStore::~KvStore() {
  if (!autosave_) return;
  // Nobody is left to hear about a failure here, and a throw would end the
  // program: the file keeps its old content either way.
  try {
    (void)save();
  } catch (...) {
  }
}

void KvStore::load_file() {
  entries_ = options_.defaults;
  Json stored = read_object_file(file_);
  for (auto& [name, value] : stored.items()) entries_[name] = std::move(value);
}

std::optional<Json> KvStore::get(const std::string& key) const {
  auto found = entries_.find(key);
  if (found == entries_.end()) return std::nullopt;
  return *found;
}

Status KvStore::set(const std::string& key, Json value) {
  // Inside the file the value sits one level below the top.
  if (nests_deeper_than(value, kMaxJsonDepth - 1)) {
    return failure("value nested deeper than " + std::to_string(kMaxJsonDepth - 1) + " levels");
  }
  entries_[key] = std::move(value);
  changed();
  return success();
}

Status KvStore::save() {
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
      static_cast<GFileSetContentsFlags>(G_FILE_SET_CONTENTS_CONSISTENT | G_FILE_SET_CONTENTS_DURABLE), 0644,
      &raw);
  GErrorPtr error(raw);
  if (!written) return failure("cannot write " + file_.string() + ": " + error_message(error));
  return success();
}

void KvStore::changed() {
  if (!options_.auto_save) return;
  // Every change restarts the delay: the file is written once the changes pause.
  autosave_ = attach_source(g_timeout_source_new(kAutoSaveDelayMs), &KvStore::on_autosave, this, context_);
}

gboolean KvStore::on_autosave(gpointer self) {
  auto* store = static_cast<KvStore*>(self);
  // The source is finished either way; GLib holds it until this dispatch is over.
  store->autosave_.reset();
  Status saved = store->save();
  if (!saved) g_warning("automatic save of a store failed: %s", saved.error().c_str());
  return G_SOURCE_REMOVE;
}

}  // namespace okaylight
