/*
 * Keeps the desktop changes still to be undone in memory and in a JSON file, and holds the two in
 * step. Both setters copy the current state, replace one part and hand the whole to write, which
 * updates the file first and the memory only once that worked. take_over has to run before the
 * first setter at a start: the memory begins empty, so a write before it would replace what an
 * earlier run left.
 */
#include "quiet/change_record.hpp"

#include <glib.h>
#include <glib/gstdio.h>

#include <cerrno>
#include <limits>

#include "base/app_info.hpp"
#include "base/glib_ptr.hpp"
#include "base/json.hpp"
#include "base/json_limits.hpp"

namespace okaylight::quiet {

std::string changes_text(const DesktopChanges& changes) {
  Json object = Json::object();
  if (changes.notifications) object["notifications"] = *changes.notifications;
  Json streams = Json::array();
  for (const MutedStream& s : changes.streams)
    streams.push_back({{"index", s.index}, {"pid", s.pid}, {"app", s.app}});
  object["streams"] = std::move(streams);
  return object.dump();
}

Result<DesktopChanges> parse_changes(std::string_view text) {
  auto parsed = parse_bounded_json(text);
  if (!parsed) return failure(parsed.error());
  const Json& object = parsed.value();
  if (!object.is_object()) return failure("not an object");
  DesktopChanges changes;
  if (auto n = object.find("notifications"); n != object.end() && !n->is_null()) {
    if (!n->is_string()) return failure("`notifications` is not a text");
    changes.notifications = n->get<std::string>();
  }
  if (auto list = object.find("streams"); list != object.end()) {
    if (!list->is_array()) return failure("`streams` is not a list");
    for (const Json& s : *list) {
      // A stream that is no object gets end() three times and so fails the check below without
      // being searched.
      const auto index = s.is_object() ? s.find("index") : s.end();
      const auto pid = s.is_object() ? s.find("pid") : s.end();
      const auto app = s.is_object() ? s.find("app") : s.end();
      // The order matters: presence is checked before an iterator is read, and the index is read
      // as 64 bits before it is narrowed, since 4294967296 would otherwise turn into 0 and name
      // another stream. One bad stream refuses the whole text.
      if (index == s.end() || pid == s.end() || app == s.end() || !index->is_number_unsigned() ||
          index->get<std::uint64_t>() > std::numeric_limits<std::uint32_t>::max() || !pid->is_string() ||
          !app->is_string())
        return failure("a stream is not {index, pid, app}");
      changes.streams.push_back(
          {index->get<std::uint32_t>(), pid->get<std::string>(), app->get<std::string>()});
    }
  }
  return changes;
}

const DesktopChanges& ChangeRecord::take_over() {
  gchar* raw = nullptr;
  gsize length = 0;
  // An absent file means nothing was left to undo, so a failed read passes without a warning.
  if (!g_file_get_contents(file_.c_str(), &raw, &length, nullptr)) return changes_;
  const GCharPtr contents(raw);
  auto changes = parse_changes(std::string_view(contents.get(), length));
  if (changes) {
    changes_ = std::move(changes).value();
  } else {
    g_warning("%s is damaged (%s); the desktop changes it held cannot be undone", file_.c_str(),
              changes.error().c_str());
    g_remove(file_.c_str());
  }
  return changes_;
}

Status ChangeRecord::set_notifications(std::optional<std::string> desktop) {
  // Only one part changes: clearing the notifications while streams are recorded rewrites the file
  // with the streams instead of removing it.
  DesktopChanges next = changes_;
  next.notifications = std::move(desktop);
  return write(next);
}

Status ChangeRecord::set_streams(std::vector<MutedStream> streams) {
  DesktopChanges next = changes_;
  next.streams = std::move(streams);
  return write(next);
}

Status ChangeRecord::write(const DesktopChanges& changes) {
  if (changes.empty()) {
    // A file that is already gone is the wanted state, so ENOENT counts as done.
    if (g_remove(file_.c_str()) != 0 && errno != ENOENT)
      return failure("cannot remove " + file_.string() + ": " + g_strerror(errno));
  } else {
    if (g_mkdir_with_parents(file_.parent_path().c_str(), 0700) != 0)
      return failure("cannot create " + file_.parent_path().string() + ": " + g_strerror(errno));
    const std::string text = changes_text(changes);
    GError* raw = nullptr;
    const bool written =
        g_file_set_contents_full(file_.c_str(), text.data(), static_cast<gssize>(text.size()),
                                 G_FILE_SET_CONTENTS_CONSISTENT, 0600, &raw);
    const GErrorPtr error(raw);
    if (!written) return failure("cannot write " + file_.string() + ": " + error_message(error));
  }
  changes_ = changes;
  return success();
}

std::filesystem::path change_record_file() {
  return std::filesystem::path(g_get_user_state_dir()) / kAppId / "desktop-changes.json";
}

}  // namespace okaylight::quiet
