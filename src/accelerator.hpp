#pragma once

#include <string>
#include <string_view>

#include "result.hpp"

namespace okaylight {

// Modifier keys of a shortcut, as bits. "CmdOrCtrl" is Control: the
// Command key exists only on Apple keyboards.
enum Modifier : unsigned {
  kModControl = 1u << 0,
  kModAlt = 1u << 1,
  kModShift = 1u << 2,
  kModSuper = 1u << 3,
};

// One parsed shortcut: modifiers plus exactly one main key.
struct Accelerator {
  unsigned modifiers = 0;
  std::string key;      // canonical name: "G", "7", "F12", "Space", "`", "Up"...
  std::string keysym;   // the X keyboard name of that key: "g", "7", "F12", "space", "grave", "Up"
  bool operator==(const Accelerator&) const = default;
};

// Parses "CmdOrCtrl+Shift+G": tokens joined by "+", spaces around a token
// ignored, names matched without regard to case, modifiers first and the
// key last. A text that does not parse yields an error naming the fault.
Result<Accelerator> parse_accelerator(std::string_view text);

}  // namespace okaylight
