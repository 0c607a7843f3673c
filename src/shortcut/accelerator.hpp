#pragma once

#include <string>
#include <string_view>

#include "base/result.hpp"

namespace okaylight {

// Modifier keys of a shortcut, as bits. "CmdOrCtrl" is Control: the
// Command key exists only on Apple keyboards.
enum Modifier : unsigned {
  kModControl = 1u << 0,
  kModAlt = 1u << 1,
  kModShift = 1u << 2,
  kModSuper = 1u << 3,
};

// One parsed shortcut: modifiers plus exactly one main key. Keys are named
// by where they sit on a US keyboard, as the settings panel records them:
// on a German keyboard "Z" is the key labelled Y.
struct Accelerator {
  unsigned modifiers = 0;
  std::string key;       // canonical name: "G", "7", "F12", "Space", "`", "Up"...
  std::string keysym;    // what that key types on a US layout: "g", "7", "F12", "space", "grave", "Up"
  std::string position;  // the physical key, by its XKB name: "AC05", "AE07", "FK12", "SPCE", "TLDE", "UP"
  bool operator==(const Accelerator&) const = default;
};

// Parses "CmdOrCtrl+Shift+G": tokens joined by "+", spaces around a token
// ignored, names matched without regard to case, modifiers first and the
// key last. A text that does not parse yields an error naming the fault.
Result<Accelerator> parse_accelerator(std::string_view text);

// A shortcut in the words Linux desktops use: "Ctrl+Shift+G", "Super+F12".
std::string shortcut_label(const Accelerator& accelerator);

}  // namespace okaylight
