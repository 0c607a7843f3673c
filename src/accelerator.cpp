/*
 * Turns shortcut text into modifier bits, a canonical key name and an X keyboard name. The parser
 * cuts the text at each plus sign, trims the token and looks it up as a modifier first, then as a
 * key: a single letter or digit, a named key, a function key, in that order. The first token that
 * is empty, unknown or out of order ends the parse with an error that quotes the whole text.
 * Nothing is kept between calls.
 */
#include "accelerator.hpp"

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

// Several spellings share a bit, so a repeat such as "Ctrl+Control+G" parses and sets the Control
// bit once. "Cmd" alone is Super, while "CmdOrCtrl" is Control.
constexpr std::array kModifierNames{
    ModifierName{"CmdOrCtrl", kModControl}, ModifierName{"CommandOrControl", kModControl},
    ModifierName{"Ctrl", kModControl},      ModifierName{"Control", kModControl},
    ModifierName{"Alt", kModAlt},           ModifierName{"Option", kModAlt},
    ModifierName{"Shift", kModShift},       ModifierName{"Super", kModSuper},
    ModifierName{"Meta", kModSuper},        ModifierName{"Cmd", kModSuper},
    ModifierName{"Command", kModSuper},
};

struct NamedKey {
  std::string_view name;    // accepted spelling (any case)
  std::string_view key;     // canonical name
  std::string_view keysym;  // X keyboard name
};

// Aliases share one canonical name, so "Esc+..." spellings aside, shortcuts written with "Return"
// and "Enter" compare equal. The plus sign has no row: the parser splits on it before any lookup.
constexpr std::array kNamedKeys{
    NamedKey{"Space", "Space", "space"},
    NamedKey{"Enter", "Enter", "Return"},
    NamedKey{"Return", "Enter", "Return"},
    NamedKey{"Tab", "Tab", "Tab"},
    NamedKey{"Escape", "Escape", "Escape"},
    NamedKey{"Esc", "Escape", "Escape"},
    NamedKey{"Backspace", "Backspace", "BackSpace"},
    NamedKey{"Delete", "Delete", "Delete"},
    NamedKey{"Insert", "Insert", "Insert"},
    NamedKey{"Home", "Home", "Home"},
    NamedKey{"End", "End", "End"},
    NamedKey{"PageUp", "PageUp", "Prior"},
    NamedKey{"PageDown", "PageDown", "Next"},
    NamedKey{"Up", "Up", "Up"},
    NamedKey{"Down", "Down", "Down"},
    NamedKey{"Left", "Left", "Left"},
    NamedKey{"Right", "Right", "Right"},
    NamedKey{"`", "`", "grave"},
    NamedKey{"-", "-", "minus"},
    NamedKey{"=", "=", "equal"},
    NamedKey{"[", "[", "bracketleft"},
    NamedKey{"]", "]", "bracketright"},
    NamedKey{"\\", "\\", "backslash"},
    NamedKey{";", ";", "semicolon"},
    NamedKey{"'", "'", "apostrophe"},
    NamedKey{",", ",", "comma"},
    NamedKey{".", ".", "period"},
    NamedKey{"/", "/", "slash"},
};

constexpr int kHighestFunctionKey = 24;

// Changes ASCII letters only, whatever the locale; other bytes pass through as they are.
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool same_name(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) { return lower(x) == lower(y); });
}

bool is_space(char c) { return c == ' ' || c == '\t'; }

// The result is a view into the caller's text and must not outlive it. A token of blanks only
// comes back empty.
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
};

// "F1".."F24", written without leading zeros.
std::optional<Key> function_key(std::string_view token) {
  // The size test comes first so that token[1] exists. The zero is refused here because from_chars
  // would read "F05" as 5.
  if (token.size() < 2 || lower(token[0]) != 'f' || token[1] == '0') return std::nullopt;
  int number = 0;
  const char* end = token.data() + token.size();
  auto [ptr, ec] = std::from_chars(token.data() + 1, end, number);
  // "F5x" stops before the end, "F-3" parses as -3 and fails the lower bound, and a number too big
  // for int sets ec.
  if (ec != std::errc{} || ptr != end || number < 1 || number > kHighestFunctionKey)
    return std::nullopt;
  std::string name = "F" + std::to_string(number);
  return Key{name, name};
}

std::optional<Key> main_key(std::string_view token) {
  // "g" gives key "G" and keysym "g". Single punctuation characters fall through to the table.
  if (token.size() == 1) {
    const char c = token[0];
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))
      return Key{std::string(1, upper(c)), std::string(1, lower(c))};
    if (c >= '0' && c <= '9') return Key{std::string(1, c), std::string(1, c)};
  }
  for (const auto& k : kNamedKeys)
    if (same_name(token, k.name)) return Key{std::string(k.key), std::string(k.keysym)};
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
    // Without a further plus sign, substr takes all that is left. "Ctrl+" leaves an empty rest,
    // which the next turn reports as an empty part.
    const std::string_view token = trim(rest.substr(0, plus));
    if (token.empty())
      return failure("Shortcut " + quoted(text) + " has an empty part: a \"+\" needs a name on both sides");
    if (const auto bit = modifier_bit(token)) {
      if (have_key)
        return failure("Shortcut " + quoted(text) + " has the modifier " + quoted(token) +
                       " after its key; modifiers come first");
      result.modifiers |= *bit;
    } else if (auto key = main_key(token)) {
      if (have_key)
        return failure("Shortcut " + quoted(text) + " has more than one key (" + quoted(result.key) +
                       " and " + quoted(token) + ")");
      result.key = std::move(key->key);
      result.keysym = std::move(key->keysym);
      have_key = true;
    } else {
      return failure("Shortcut " + quoted(text) + " names an unknown key " + quoted(token));
    }
    // Must come before the step forward: npos + 1 wraps to 0, and the same token would be read
    // again.
    if (plus == std::string_view::npos) break;
    rest.remove_prefix(plus + 1);
  }
  // Reached by text such as "Ctrl+Shift", where every token was a modifier.
  if (!have_key) return failure("Shortcut " + quoted(text) + " has no key besides its modifiers");
  return result;
}

}  // namespace okaylight
