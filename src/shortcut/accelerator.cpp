/*
 * Parses shortcut texts and writes them back as labels. `parse_accelerator` cuts the text at each
 * "+", trims the token and looks it up first as a modifier, then as a main key; the tables supply
 * the canonical name, the X keysym and the physical position together. For "CmdOrCtrl+Shift+G" the
 * modifiers become 1 | 4 = 5, the key "G", the keysym "g" and the position "AC05".
 * `shortcut_label` needs only the modifier bits and the canonical name.
 */
#include "shortcut/accelerator.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <optional>

namespace okaylight {
namespace {

struct ModifierName {
  std::string_view name;
  unsigned bit;
};

// Several spellings share a bit. "CmdOrCtrl" gives Control while plain "Cmd" gives Super, which
// works because names are compared whole, not by prefix.
constexpr std::array kModifierNames{
    ModifierName{"CmdOrCtrl", kModControl}, ModifierName{"CommandOrControl", kModControl},
    ModifierName{"Ctrl", kModControl},      ModifierName{"Control", kModControl},
    ModifierName{"Alt", kModAlt},           ModifierName{"Option", kModAlt},
    ModifierName{"Shift", kModShift},       ModifierName{"Super", kModSuper},
    ModifierName{"Meta", kModSuper},        ModifierName{"Cmd", kModSuper},
    ModifierName{"Command", kModSuper},
};

struct NamedKey {
  std::string_view name;      // accepted spelling (any case)
  std::string_view key;       // canonical name
  std::string_view keysym;    // X keyboard name on a US layout
  std::string_view position;  // XKB name of the physical key
};

// Aliases such as "Esc" and "Escape" lead to the same canonical key, so their parsed results
// compare equal. The plus sign has no row: the parser splits at every "+", so it can never arrive
// as a token. The punctuation positions continue the letter and digit rows: "P" is AD10, "[" is
// AD11.
constexpr std::array kNamedKeys{
    NamedKey{"Space", "Space", "space", "SPCE"},
    NamedKey{"Enter", "Enter", "Return", "RTRN"},
    NamedKey{"Return", "Enter", "Return", "RTRN"},
    NamedKey{"Tab", "Tab", "Tab", "TAB"},
    NamedKey{"Escape", "Escape", "Escape", "ESC"},
    NamedKey{"Esc", "Escape", "Escape", "ESC"},
    NamedKey{"Backspace", "Backspace", "BackSpace", "BKSP"},
    NamedKey{"Delete", "Delete", "Delete", "DELE"},
    NamedKey{"Insert", "Insert", "Insert", "INS"},
    NamedKey{"Home", "Home", "Home", "HOME"},
    NamedKey{"End", "End", "End", "END"},
    NamedKey{"PageUp", "PageUp", "Prior", "PGUP"},
    NamedKey{"PageDown", "PageDown", "Next", "PGDN"},
    NamedKey{"Up", "Up", "Up", "UP"},
    NamedKey{"Down", "Down", "Down", "DOWN"},
    NamedKey{"Left", "Left", "Left", "LEFT"},
    NamedKey{"Right", "Right", "Right", "RGHT"},
    NamedKey{"`", "`", "grave", "TLDE"},
    NamedKey{"-", "-", "minus", "AE11"},
    NamedKey{"=", "=", "equal", "AE12"},
    NamedKey{"[", "[", "bracketleft", "AD11"},
    NamedKey{"]", "]", "bracketright", "AD12"},
    NamedKey{"\\", "\\", "backslash", "BKSL"},
    NamedKey{";", ";", "semicolon", "AC10"},
    NamedKey{"'", "'", "apostrophe", "AC11"},
    NamedKey{",", ",", "comma", "AB08"},
    NamedKey{".", ".", "period", "AB09"},
    NamedKey{"/", "/", "slash", "AB10"},
};

// The letter rows of a US keyboard, left to right: the keys AD01.., AC01..
// and AB01...
constexpr std::array<std::pair<std::string_view, std::string_view>, 3> kLetterRows{{
    {"qwertyuiop", "AD"},
    {"asdfghjkl", "AC"},
    {"zxcvbnm", "AB"},
}};

// "AB01": a row and a place in it, counted from 1.
std::string key_position(std::string_view row, std::size_t place) {
  // Places below 10 are padded to two digits: 5 gives "05", 12 stays "12".
  return std::string(row) + (place < 10 ? "0" : "") + std::to_string(place);
}

// Finds the row holding the letter and counts from 1: "g" has index 4 in "asdfghjkl", so it is
// "AC05". Expects lower case; a character in no row gives an empty string.
std::string letter_position(char lower_letter) {
  for (const auto& [letters, row] : kLetterRows)
    if (const auto place = letters.find(lower_letter); place != std::string_view::npos)
      return key_position(row, place + 1);
  return {};
}

constexpr int kHighestFunctionKey = 24;

// Plain ASCII conversion, independent of the locale; other bytes pass through unchanged.
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool same_name(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) { return lower(x) == lower(y); });
}

bool is_space(char c) { return c == ' ' || c == '\t'; }

// The result is a view into the caller's text, not a copy. A token of spaces alone becomes empty,
// which the parser reports as an empty part.
std::string_view trim(std::string_view s) {
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
  return s;
}

std::optional<unsigned> modifier_bit(std::string_view token) {
  for (const auto& m : kModifierNames)
    if (same_name(token, m.name)) return m.bit;
  return std::nullopt;
}

struct Key {
  std::string key;
  std::string keysym;
  std::string position;
};

// "F1".."F24", written without leading zeros.
std::optional<Key> function_key(std::string_view token) {
  // The length test comes first so that `token[1]` exists. A leading zero is refused here, so
  // "F05" is not taken for "F5".
  if (token.size() < 2 || lower(token[0]) != 'f' || token[1] == '0') return std::nullopt;
  int number = 0;
  const char* end = token.data() + token.size();
  auto [ptr, ec] = std::from_chars(token.data() + 1, end, number);
  // Each test stops a different input: `ec` a number too large for int, `ptr` trailing characters
  // as in "F5x", the lower bound a negative such as "F-1", the upper bound "F25".
  if (ec != std::errc{} || ptr != end || number < 1 || number > kHighestFunctionKey) return std::nullopt;
  std::string name = "F" + std::to_string(number);
  return Key{name, name, key_position("FK", static_cast<std::size_t>(number))};
}

// A single letter or digit is settled before the table and the function keys, so "F" is the letter
// and "F1" falls through to `function_key`. No match at all gives nullopt, which the parser turns
// into the unknown-key error.
std::optional<Key> main_key(std::string_view token) {
  if (token.size() == 1) {
    const char c = token[0];
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))
      return Key{std::string(1, upper(c)), std::string(1, lower(c)), letter_position(lower(c))};
    // "1".."9" then "0" along the top row.
    if (c >= '0' && c <= '9')
      return Key{std::string(1, c), std::string(1, c),
                 key_position("AE", c == '0' ? 10 : static_cast<std::size_t>(c - '0'))};
  }
  for (const auto& k : kNamedKeys)
    if (same_name(token, k.name))
      return Key{std::string(k.key), std::string(k.keysym), std::string(k.position)};
  return function_key(token);
}

std::string quoted(std::string_view s) { return "\"" + std::string(s) + "\""; }

}  // namespace

Result<Accelerator> parse_accelerator(std::string_view text) {
  Accelerator result;
  bool have_key = false;
  std::string_view rest = text;
  while (true) {
    const auto plus = rest.find('+');
    const std::string_view token = trim(rest.substr(0, plus));
    // Catches empty text, "Ctrl++G" and a trailing "+": after "Ctrl+" the rest is empty, but the
    // loop still runs once more and finds an empty token.
    if (token.empty())
      return failure("Shortcut " + quoted(text) + " has an empty part: a \"+\" needs a name on both sides");
    if (const auto bit = modifier_bit(token)) {
      if (have_key)
        return failure("Shortcut " + quoted(text) + " has the modifier " + quoted(token) +
                       " after its key; modifiers come first");
      // Bits are combined with OR, so a repeated modifier, as in "Ctrl+Control+G", changes
      // nothing.
      result.modifiers |= *bit;
    } else if (auto key = main_key(token)) {
      if (have_key)
        return failure("Shortcut " + quoted(text) + " has more than one key (" + quoted(result.key) +
                       " and " + quoted(token) + ")");
      result.key = std::move(key->key);
      result.keysym = std::move(key->keysym);
      result.position = std::move(key->position);
      have_key = true;
    } else {
      return failure("Shortcut " + quoted(text) + " names an unknown key " + quoted(token));
    }
    if (plus == std::string_view::npos) break;
    rest.remove_prefix(plus + 1);
  }
  // Reached by texts made of modifiers alone, such as "Ctrl+Shift".
  if (!have_key) return failure("Shortcut " + quoted(text) + " has no key besides its modifiers");
  return result;
}

// The order is fixed whatever the user typed: "shift+ctrl+g" is shown as "Ctrl+Shift+G".
std::string shortcut_label(const Accelerator& accelerator) {
  std::string label;
  for (const auto& [bit, name] : {std::pair{kModControl, "Ctrl+"}, std::pair{kModAlt, "Alt+"},
                                  std::pair{kModShift, "Shift+"}, std::pair{kModSuper, "Super+"}}) {
    if (accelerator.modifiers & bit) label += name;
  }
  return label + accelerator.key;
}

}  // namespace okaylight
