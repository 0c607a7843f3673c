#include "accelerator.hpp"

#include <gtest/gtest.h>

namespace okaylight {
namespace {

struct Valid {
  const char* text;
  unsigned modifiers;
  const char* key;
  const char* keysym;
};

TEST(Accelerator, ParsesTheFormsThePageProduces) {
  const Valid cases[] = {
      {"CmdOrCtrl+Shift+G", kModControl | kModShift, "G", "g"},
      {" cmdorctrl + shift + g ", kModControl | kModShift, "G", "g"},
      {"CMDORCTRL+SHIFT+G", kModControl | kModShift, "G", "g"},
      {"Alt+Space", kModAlt, "Space", "space"},
      {"Option+space", kModAlt, "Space", "space"},
      {"Ctrl+Alt+Shift+7", kModControl | kModAlt | kModShift, "7", "7"},
      {"Control+F1", kModControl, "F1", "F1"},
      {"Shift+f24", kModShift, "F24", "F24"},
      {"Super+Enter", kModSuper, "Enter", "Return"},
      {"Meta+Up", kModSuper, "Up", "Up"},
      {"Command+down", kModSuper, "Down", "Down"},
      {"Alt+Left", kModAlt, "Left", "Left"},
      {"Alt+RIGHT", kModAlt, "Right", "Right"},
      {"Alt+`", kModAlt, "`", "grave"},
      {"Alt+-", kModAlt, "-", "minus"},
      {"Alt+=", kModAlt, "=", "equal"},
      {"Alt+[", kModAlt, "[", "bracketleft"},
      {"Alt+]", kModAlt, "]", "bracketright"},
      {"Alt+\\", kModAlt, "\\", "backslash"},
      {"Alt+;", kModAlt, ";", "semicolon"},
      {"Alt+'", kModAlt, "'", "apostrophe"},
      {"Alt+,", kModAlt, ",", "comma"},
      {"Alt+.", kModAlt, ".", "period"},
      {"Alt+/", kModAlt, "/", "slash"},
      {"Shift+Shift+A", kModShift, "A", "a"},
      {"Z", 0, "Z", "z"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto parsed = parse_accelerator(c.text);
    ASSERT_TRUE(parsed.ok()) << parsed.error();
    EXPECT_EQ(parsed.value(), (Accelerator{c.modifiers, c.key, c.keysym}));
  }
}

struct Refused {
  const char* text;
  const char* error;
};

TEST(Accelerator, RefusesMalformedTextsWithTheirFault) {
  const Refused cases[] = {
      {"CmdOrCtrl+F25", "Shortcut \"CmdOrCtrl+F25\" names an unknown key \"F25\""},
      {"Alt+F0", "Shortcut \"Alt+F0\" names an unknown key \"F0\""},
      {"Alt+F01", "Shortcut \"Alt+F01\" names an unknown key \"F01\""},
      {"Alt+Hyper", "Shortcut \"Alt+Hyper\" names an unknown key \"Hyper\""},
      {"Alt+GG", "Shortcut \"Alt+GG\" names an unknown key \"GG\""},
      {"CmdOrCtrl+Shift", "Shortcut \"CmdOrCtrl+Shift\" has no key besides its modifiers"},
      {"Alt+A+B", "Shortcut \"Alt+A+B\" has more than one key (\"A\" and \"B\")"},
      {"G+Shift", "Shortcut \"G+Shift\" has the modifier \"Shift\" after its key; modifiers come first"},
      {"CmdOrCtrl+Shift+", "Shortcut \"CmdOrCtrl+Shift+\" has an empty part: a \"+\" needs a name on both sides"},
      {"Alt++G", "Shortcut \"Alt++G\" has an empty part: a \"+\" needs a name on both sides"},
      {"Alt+ +G", "Shortcut \"Alt+ +G\" has an empty part: a \"+\" needs a name on both sides"},
      {"", "Shortcut \"\" has an empty part: a \"+\" needs a name on both sides"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto parsed = parse_accelerator(c.text);
    ASSERT_FALSE(parsed.ok());
    EXPECT_EQ(parsed.error(), c.error);
  }
}

}  // namespace
}  // namespace okaylight
