/*
 * Checks the step from a command's name and JSON arguments to a call of the matching body, and
 * from the body's result back to a JSON answer. A Recorder supplies bodies that note what reached
 * them, dispatch_now turns the callback's answer into a return value, and one table compares both
 * with what each row expects. That shows not only that bad arguments are refused but that the body
 * is not run with them. Names must match exactly, and a command whose body is not set counts as
 * unknown.
 */
#include "commands/dispatcher.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace okaylight {
namespace {

// The answer of a call whose body answers at once; none when the call is
// unknown.
std::optional<Result<Json>> dispatch_now(const CommandBodies& bodies, std::string_view name,
                                         const Json& args) {
  // The callback writes to this local, so it must run before the function returns; a body that
  // answered later would write to a variable that is gone.
  std::optional<Result<Json>> answer;
  const bool known =
      dispatch_command(bodies, name, args, [&answer](Result<Json> r) { answer.emplace(std::move(r)); });
  // Also catches the reverse, an unknown call that answers all the same.
  EXPECT_EQ(known, answer.has_value()) << "a known call must be answered at once here";
  return answer;
}

// Fake bodies that record what reached them.
struct Recorder {
  std::vector<std::string> calls;
  // The bodies keep a pointer to this Recorder, so it must outlive them and not be moved.
  CommandBodies bodies() {
    CommandBodies b;
    b.set_tray_state = [this](const std::string& state) {
      calls.push_back("set_tray_state " + state);
      // The state "broken" stands for a body that runs and then fails, as against arguments
      // refused before it runs. The cast gives both branches a type they can share.
      return state == "broken" ? Status(failure("tray not found")) : success();
    };
    b.set_global_shortcut = [this](const std::optional<std::string>& accelerator,
                                   const std::function<void(Status)>& done) {
      calls.push_back("set_global_shortcut " + accelerator.value_or("<none>"));
      done(success());
    };
    b.camera_in_use = [this] {
      calls.push_back("camera_in_use");
      return true;
    };
    b.active_network = [this] {
      calls.push_back("active_network");
      // The struct comes back as an object with kind and label, here "wifi" and "Wi-Fi".
      return NetInterface{"wifi", "Wi-Fi"};
    };
    b.autostart_enabled = [this] {
      calls.push_back("autostart_enabled");
      return false;
    };
    b.set_autostart = [this](bool enabled) {
      calls.push_back(std::string("set_autostart ") + (enabled ? "true" : "false"));
      return success();
    };
    b.open_privacy_settings = [this](const std::string& pane) {
      calls.push_back("open_privacy_settings " + pane);
      return success();
    };
    b.open_external_url = [this](const std::string& url) {
      calls.push_back("open_external_url " + url);
      return success();
    };
    return b;
  }
};

struct Case {
  const char* name;
  const char* args;
  // "ok:<json>" for an answer, "error:<fragment>" for a rejection, "unknown".
  const char* expected;
  // What the body saw, or "" when it must not run.
  const char* body_call;
};

TEST(Dispatcher, DecodesArgumentsAndAnswers) {
  // Types are taken strictly: 1 and "yes" are no booleans, and an array in place of the object is
  // refused. The accelerator is the optional argument, so leaving it out equals null, while null
  // for `pane` is an error. Commands without arguments accept null or extra members. Case and a
  // trailing space in the name matter.
  const Case cases[] = {
      {"set_tray_state", R"({"state":"ready"})", "ok:null", "set_tray_state ready"},
      {"set_tray_state", R"({})", "error:`state`", ""},
      {"set_tray_state", R"({"state":3})", "error:`state`", ""},
      {"set_tray_state", R"({"state":"broken"})", "error:tray not found", "set_tray_state broken"},
      {"set_global_shortcut", R"({"accelerator":"CmdOrCtrl+Shift+G"})", "ok:null",
       "set_global_shortcut CmdOrCtrl+Shift+G"},
      {"set_global_shortcut", R"({"accelerator":null})", "ok:null", "set_global_shortcut <none>"},
      {"set_global_shortcut", R"({})", "ok:null", "set_global_shortcut <none>"},
      {"set_global_shortcut", R"({"accelerator":""})", "ok:null", "set_global_shortcut "},
      {"set_global_shortcut", R"({"accelerator":5})", "error:`accelerator`", ""},
      {"set_global_shortcut", R"({"accelerator":["G"]})", "error:`accelerator`", ""},
      {"camera_in_use", R"({})", "ok:true", "camera_in_use"},
      {"camera_in_use", R"(null)", "ok:true", "camera_in_use"},
      {"active_network", R"({"ignored":1})", R"(ok:{"kind":"wifi","label":"Wi-Fi"})", "active_network"},
      {"autostart_enabled", R"({})", "ok:false", "autostart_enabled"},
      {"set_autostart", R"({"enabled":true})", "ok:null", "set_autostart true"},
      {"set_autostart", R"({"enabled":"yes"})", "error:`enabled`", ""},
      {"set_autostart", R"({"enabled":1})", "error:`enabled`", ""},
      {"set_autostart", R"([true])", "error:`enabled`", ""},
      {"open_privacy_settings", R"({"pane":"camera"})", "ok:null", "open_privacy_settings camera"},
      {"open_privacy_settings", R"({"pane":null})", "error:`pane`", ""},
      {"open_external_url", R"({"url":"https://example.org/?ref=okaylight"})", "ok:null",
       "open_external_url https://example.org/?ref=okaylight"},
      {"open_external_url", R"({})", "error:`url`", ""},
      {"Set_Tray_State", R"({"state":"ready"})", "unknown", ""},
      {"SET_AUTOSTART", R"({"enabled":true})", "unknown", ""},
      {"set_tray_state ", R"({"state":"ready"})", "unknown", ""},
      {"quit", R"({})", "unknown", ""},
      {"", R"({})", "unknown", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.args);
    // A fresh one for each row, so a call noted in an earlier row cannot pass for this one's.
    Recorder recorder;
    const CommandBodies bodies = recorder.bodies();
    auto answer = dispatch_now(bodies, c.name, Json::parse(c.args));
    const std::string expected = c.expected;
    if (expected == "unknown") {
      EXPECT_FALSE(answer.has_value());
    } else if (expected.starts_with("ok:")) {
      ASSERT_TRUE(answer.has_value());
      ASSERT_TRUE(answer->ok()) << answer->error();
      // dump() keeps member order: {kind, label} must arrive in that order.
      EXPECT_EQ(answer->value().dump(), expected.substr(3));
    } else {
      ASSERT_TRUE(answer.has_value());
      ASSERT_FALSE(answer->ok());
      // Skips the six characters of "error:" and looks for the rest anywhere in the message, so
      // the wording around it may change.
      EXPECT_NE(answer->error().find(expected.substr(6)), std::string::npos) << answer->error();
      // An error with no body call came from decoding; "broken" did reach its body, so its message
      // need not name the command.
      if (std::string(c.body_call).empty()) {
        // A decoding failure names the command as well as the argument.
        EXPECT_NE(answer->error().find(c.name), std::string::npos) << answer->error();
      }
    }
    // Holds for unknown names as well as refused arguments: neither may reach a body.
    if (std::string(c.body_call).empty()) {
      EXPECT_TRUE(recorder.calls.empty());
    } else {
      EXPECT_EQ(recorder.calls, std::vector<std::string>{c.body_call});
    }
  }
}

TEST(Dispatcher, CommandWithoutBodyIsUnknown) {
  CommandBodies bodies;
  bodies.camera_in_use = [] { return false; };
  // The arguments are valid, so the missing body is what makes the command unknown, not a decoding
  // error.
  EXPECT_FALSE(dispatch_now(bodies, "set_tray_state", Json::parse(R"({"state":"ready"})")).has_value());
  EXPECT_FALSE(dispatch_now(bodies, "active_network", Json::object()).has_value());
  // The one body that is set still works beside the unset ones.
  EXPECT_TRUE(dispatch_now(bodies, "camera_in_use", Json::object()).has_value());
}

}  // namespace
}  // namespace okaylight
