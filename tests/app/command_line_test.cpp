#include "app/command_line.h"

#include <gtest/gtest.h>

namespace tessaron::app {
namespace {

TEST(CommandLine, SwitchesMatchWithoutCaseAndKillEndsTheWalk) {
  struct Case {
    std::vector<std::string> args;
    bool kill;
    bool start_hidden;
    bool update = false;
  };
  const std::vector<Case> cases = {
      {{}, false, false},
      {{"/Start"}, false, true},
      {{"/START"}, false, true},
      {{"/kill"}, true, false},
      {{"-Start", "Start", "/Starting", "x"}, false, false},
      {{"/Start", "/Kill"}, true, true},
      {{"/Kill", "/Start"}, true, false},
      {{"/update", "/Start"}, false, true, true},
      {{"/Kill", "/Update"}, true, false, false},
  };
  for (const Case& c : cases) {
    const CommandLine parsed = CommandLine::Parse(c.args);
    EXPECT_EQ(parsed.kill, c.kill) << ::testing::PrintToString(c.args);
    EXPECT_EQ(parsed.start_hidden, c.start_hidden) << ::testing::PrintToString(c.args);
    EXPECT_EQ(parsed.update, c.update) << ::testing::PrintToString(c.args);
  }
}

}  // namespace
}  // namespace tessaron::app
