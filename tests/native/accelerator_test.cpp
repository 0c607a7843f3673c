/*
 * Checks parse_accelerator from both sides with two tables. Accepted texts must yield a complete
 * Accelerator: modifier bits, the key's normal spelling, its keysym name and its position name.
 * Refused texts must yield the exact error message. Each row is parsed independently, and its text
 * is attached to any failure.
 */
#include "shortcut/accelerator.hpp"

#include <gtest/gtest.h>

namespace okaylight {
namespace {

// The last three strings name one key in three ways: "Enter" is the spelling to show, "Return" the
// X keysym and "RTRN" the XKB key name.
struct Valid {
  const char* text;
  unsigned modifiers;
  const char* key;
  const char* keysym;
  const char* position;
};

TEST(Accelerator, ParsesTheFormsThePageProduces) {
  // Case and spaces around parts do not matter: " cmdorctrl + shift + g " gives the same result as
  // "CmdOrCtrl+Shift+G". A repeated modifier sets its bit once, and a bare "Z" is accepted with
  // modifiers 0.
  const Valid cases[] = {
      {"CmdOrCtrl+Shift+G", kModControl | kModShift, "G", "g", "AC05"},
      {" cmdorctrl + shift + g ", kModControl | kModShift, "G", "g", "AC05"},
      {"CMDORCTRL+SHIFT+G", kModControl | kModShift, "G", "g", "AC05"},
      {"Alt+Space", kModAlt, "Space", "space", "SPCE"},
      {"Option+space", kModAlt, "Space", "space", "SPCE"},
      {"Ctrl+Alt+Shift+7", kModControl | kModAlt | kModShift, "7", "7", "AE07"},
      {"Control+F1", kModControl, "F1", "F1", "FK01"},
      {"Shift+f24", kModShift, "F24", "F24", "FK24"},
      {"Super+Enter", kModSuper, "Enter", "Return", "RTRN"},
      {"Meta+Up", kModSuper, "Up", "Up", "UP"},
      {"Command+down", kModSuper, "Down", "Down", "DOWN"},
      {"Alt+Left", kModAlt, "Left", "Left", "LEFT"},
      {"Alt+RIGHT", kModAlt, "Right", "Right", "RGHT"},
      {"Alt+`", kModAlt, "`", "grave", "TLDE"},
      {"Alt+-", kModAlt, "-", "minus", "AE11"},
      {"Alt+=", kModAlt, "=", "equal", "AE12"},
      {"Alt+[", kModAlt, "[", "bracketleft", "AD11"},
      {"Alt+]", kModAlt, "]", "bracketright", "AD12"},
      {"Alt+\\", kModAlt, "\\", "backslash", "BKSL"},
      {"Alt+;", kModAlt, ";", "semicolon", "AC10"},
      {"Alt+'", kModAlt, "'", "apostrophe", "AC11"},
      {"Alt+,", kModAlt, ",", "comma", "AB08"},
      {"Alt+.", kModAlt, ".", "period", "AB09"},
      {"Alt+/", kModAlt, "/", "slash", "AB10"},
      {"Shift+Shift+A", kModShift, "A", "a", "AC01"},
      {"Z", 0, "Z", "z", "AB01"},
      {"Alt+Y", kModAlt, "Y", "y", "AD06"},
      {"Alt+Q", kModAlt, "Q", "q", "AD01"},
      {"Alt+P", kModAlt, "P", "p", "AD10"},
      {"Alt+L", kModAlt, "L", "l", "AC09"},
      {"Alt+M", kModAlt, "M", "m", "AB07"},
      {"Alt+1", kModAlt, "1", "1", "AE01"},
      {"Alt+0", kModAlt, "0", "0", "AE10"},
      {"Alt+F12", kModAlt, "F12", "F12", "FK12"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto parsed = parse_accelerator(c.text);
    // A fatal check, because value() is read next; the first text that fails to parse ends the
    // test, and later rows do not run.
    ASSERT_TRUE(parsed.ok()) << parsed.error();
    EXPECT_EQ(parsed.value(), (Accelerator{c.modifiers, c.key, c.keysym, c.position}));
  }
}

struct Refused {
  const char* text;
  const char* error;
};

TEST(Accelerator, RefusesMalformedTextsWithTheirFault) {
  // The rows mark the edges of the grammar: F24 parses but F0, F25 and the zero-padded F01 do not.
  // A part holding only a space counts as empty, as in "Alt+ +G".
  const Refused cases[] = {
      {"CmdOrCtrl+F25", "Shortcut \"CmdOrCtrl+F25\" names an unknown key \"F25\""},
      {"Alt+F0", "Shortcut \"Alt+F0\" names an unknown key \"F0\""},
      {"Alt+F01", "Shortcut \"Alt+F01\" names an unknown key \"F01\""},
      {"Alt+Hyper", "Shortcut \"Alt+Hyper\" names an unknown key \"Hyper\""},
      {"Alt+GG", "Shortcut \"Alt+GG\" names an unknown key \"GG\""},
      {"CmdOrCtrl+Shift", "Shortcut \"CmdOrCtrl+Shift\" has no key besides its modifiers"},
      {"Alt+A+B", "Shortcut \"Alt+A+B\" has more than one key (\"A\" and \"B\")"},
      {"G+Shift", "Shortcut \"G+Shift\" has the modifier \"Shift\" after its key; modifiers come first"},
      {"CmdOrCtrl+Shift+",
       "Shortcut \"CmdOrCtrl+Shift+\" has an empty part: a \"+\" needs a name on both sides"},
      {"Alt++G", "Shortcut \"Alt++G\" has an empty part: a \"+\" needs a name on both sides"},
      {"Alt+ +G", "Shortcut \"Alt+ +G\" has an empty part: a \"+\" needs a name on both sides"},
      {"", "Shortcut \"\" has an empty part: a \"+\" needs a name on both sides"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto parsed = parse_accelerator(c.text);
    ASSERT_FALSE(parsed.ok());
    // The whole message is compared, including the quoted input, so any rewording has to be made
    // here too.
    EXPECT_EQ(parsed.error(), c.error);
  }
}

}  // namespace
}  // namespace okaylight
