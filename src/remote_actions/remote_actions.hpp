#pragma once

#include <optional>
#include <string_view>

namespace okaylight {

// What another launch of the program, or the desktop (a launcher's action,
// a custom keyboard shortcut), can ask of the running copy. Each is an
// action of the application on the session bus, named as below.
enum class RemoteAction { Preflight, Show, Settings };

// "preflight", "show", "settings": the action's name on the bus and, with
// "--" before it, its command-line option.
std::string_view action_name(RemoteAction action);
std::optional<RemoteAction> action_named(std::string_view name);

// The tray menu entry that does the same ("run", "show", "settings").
std::string_view menu_entry_of(RemoteAction action);

}  // namespace okaylight
