/*
 * Checks that set_unless_present adds only the variables the environment lacks and returns the
 * names it added.
 */
#include <array>
#include <string>
#include <vector>

#include <glib.h>
#include <gtest/gtest.h>

#include "base/webkit_environment.hpp"

namespace okaylight {
namespace {

TEST(WebKitEnvironment, SetsWhatIsMissingAndKeepsTheUsersValue) {
  // The value differs from the "1" offered below, so an overwrite would show.
  g_setenv("OKAYLIGHT_TEST_USER_SET", "0", TRUE);
  g_unsetenv("OKAYLIGHT_TEST_MISSING");
  const std::array settings{EnvironmentSetting{"OKAYLIGHT_TEST_USER_SET", "1"},
                            EnvironmentSetting{"OKAYLIGHT_TEST_MISSING", "1"}};

  EXPECT_EQ(set_unless_present(settings), std::vector<std::string>{"OKAYLIGHT_TEST_MISSING"});
  EXPECT_STREQ(g_getenv("OKAYLIGHT_TEST_USER_SET"), "0");
  EXPECT_STREQ(g_getenv("OKAYLIGHT_TEST_MISSING"), "1");

  // The environment belongs to the whole process, so leftovers would reach later tests.
  g_unsetenv("OKAYLIGHT_TEST_USER_SET");
  g_unsetenv("OKAYLIGHT_TEST_MISSING");
}

}  // namespace
}  // namespace okaylight
