#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace okaylight::quiet {

// A stream we muted, told apart from a later one that took its index: the
// sound server reuses indexes after a restart.
struct MutedStream {
  std::uint32_t index = 0;
  // application.process.id and application.name as the stream gave them.
  std::string pid;
  std::string app;
  bool operator==(const MutedStream&) const = default;
};

// What we have changed on the user's desktop and must undo.
struct DesktopChanges {
  // The do-not-disturb switch we turned on ("gnome", "xfce"), if any.
  std::optional<std::string> notifications;
  std::vector<MutedStream> streams;
  bool empty() const { return !notifications && streams.empty(); }
  bool operator==(const DesktopChanges&) const = default;
};

// The record's file form, one JSON object:
// {"notifications": "gnome", "streams": [{"index": 7, "pid": "812", "app": "Music"}]}.
std::string changes_text(const DesktopChanges& changes);
// Refuses text that is not that form (cut short, edited, another version).
Result<DesktopChanges> parse_changes(std::string_view text);

// The changes in force, kept in a small file that a change is written to
// before it is made, so that a start after a crash or a kill finds what the
// last run left changed. Written atomically; removed when nothing is left.
class ChangeRecord {
 public:
  explicit ChangeRecord(std::filesystem::path file) : file_(std::move(file)) {}

  // Takes over what a run that ended without undoing its changes left in
  // the file: it stays recorded until undone. A damaged file is reported as
  // a warning, removed, and leaves nothing.
  const DesktopChanges& take_over();

  const DesktopChanges& changes() const { return changes_; }
  // Each writes the whole record; on failure the record keeps its last
  // state and the caller does not make the change.
  Status set_notifications(std::optional<std::string> desktop);
  Status set_streams(std::vector<MutedStream> streams);

 private:
  Status write(const DesktopChanges& changes);

  std::filesystem::path file_;
  DesktopChanges changes_;
};

// The record's place: $XDG_STATE_HOME/app.okaylight.Okaylight/desktop-changes.json.
std::filesystem::path change_record_file();

}  // namespace okaylight::quiet
