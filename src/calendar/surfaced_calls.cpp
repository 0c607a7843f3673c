/*
 * Keeps a map from occurrence id to call start and mirrors it in a JSON object on disk. The
 * constructor loads the map; add() changes it, prunes it, rebuilds the id set from it and rewrites
 * the whole file.
 */
#include "calendar/surfaced_calls.hpp"

#include <system_error>

#include <glib.h>

#include "base/app_info.hpp"
#include "base/glib_ptr.hpp"
#include "base/json.hpp"
#include "base/json_limits.hpp"

namespace okaylight::calendar {

namespace {

constexpr std::int64_t kKeptMs = 24LL * 60 * 60 * 1000;

}  // namespace

SurfacedCalls::SurfacedCalls(std::filesystem::path file) : file_(std::move(file)) {
  gchar* text = nullptr;
  if (!g_file_get_contents(file_.c_str(), &text, nullptr, nullptr)) return;
  const GCharPtr owned(text);
  auto parsed = parse_bounded_json(owned.get());
  if (!parsed || !parsed.value().is_object()) return;
  for (const auto& [id, start] : parsed.value().items()) {
    // One odd entry is skipped without losing the others. Old entries are loaded too and go with
    // the next add().
    if (!start.is_number_integer()) continue;
    starts_[id] = start.get<std::int64_t>();
    ids_.insert(id);
  }
}

void SurfacedCalls::add(const std::string& id, std::int64_t start_ms, std::int64_t now_ms) {
  starts_[id] = start_ms;
  // A call that started at 0 is kept at 86400000 and dropped at 86400001.
  std::erase_if(starts_, [now_ms](const auto& entry) { return entry.second + kKeptMs < now_ms; });
  ids_.clear();
  Json saved = Json::object();
  for (const auto& [kept, start] : starts_) {
    ids_.insert(kept);
    saved[kept] = start;
  }
  std::error_code ignored;
  std::filesystem::create_directories(file_.parent_path(), ignored);
  // g_file_set_contents writes a temporary file and renames it over the old.
  const std::string text = saved.dump();
  GError* raw = nullptr;
  // After a failed write the ids are still known in memory, until the program ends.
  if (!g_file_set_contents(file_.c_str(), text.c_str(), static_cast<gssize>(text.size()), &raw)) {
    const GErrorPtr error(raw);
    g_warning("cannot remember the surfaced calls in %s: %s", file_.c_str(), error_message(error));
  }
}

std::filesystem::path surfaced_calls_file() {
  return std::filesystem::path(g_get_user_state_dir()) / kAppId / "surfaced-calls.json";
}

}  // namespace okaylight::calendar
