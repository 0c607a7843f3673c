/*
 * Translates between a remote action, its name and its tray menu entry by searching one table,
 * kNames.
 */
#include "remote_actions/remote_actions.hpp"

#include <array>

namespace okaylight {

namespace {

struct Names {
  RemoteAction action;
  std::string_view name;
  std::string_view menu_entry;
};

constexpr std::array kNames{
    Names{RemoteAction::Preflight, "preflight", "run"},
    Names{RemoteAction::Show, "show", "show"},
    Names{RemoteAction::Settings, "settings", "settings"},
};

const Names& names_of(RemoteAction action) {
  for (const Names& names : kNames)
    if (names.action == action) return names;
  // A value outside the table gets the first row, Preflight, so there is a row to refer to.
  return kNames.front();
}

}  // namespace

std::string_view action_name(RemoteAction action) { return names_of(action).name; }

std::optional<RemoteAction> action_named(std::string_view name) {
  // Only the exact action name matches: "preflight" is found, its menu entry "run" is not.
  for (const Names& names : kNames)
    if (names.name == name) return names.action;
  return std::nullopt;
}

std::string_view menu_entry_of(RemoteAction action) { return names_of(action).menu_entry; }

}  // namespace okaylight
