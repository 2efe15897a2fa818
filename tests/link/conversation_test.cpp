// One conversation per keyboard across programs: the lock file, and the link holding it for a
// sequence of transactions. A second open of the same file stands in for another program (flock
// tells open files apart, not processes).
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

#include "base/result.h"
#include "link/commands.h"
#include "link/conversation_lock.h"
#include "link/link.h"
#include "support/fake_transports.h"
#include "support/temp_folder.h"

namespace tessaron::link {
namespace {

class ConversationTest : public ::testing::Test {
 protected:
  tessaron::testing::TempFolder folder{"tessaron-conversation"};
  std::filesystem::path file() const { return folder / "keyboard.lock"; }
};

TEST_F(ConversationTest, LockFileIsNamedFromTheIdentityInTheRuntimeFolder) {
  const char* old = getenv("XDG_RUNTIME_DIR");
  const std::string saved = old != nullptr ? old : "";
  setenv("XDG_RUNTIME_DIR", folder.path().c_str(), 1);
  const auto a = ConversationLock::PathFor("virtual:/run/a/tessaron-vkbd.sock");
  const auto b = ConversationLock::PathFor("virtual:/run/b/tessaron-vkbd.sock");
  EXPECT_EQ(a.parent_path(), folder);
  EXPECT_NE(a, b);
  EXPECT_EQ(a, ConversationLock::PathFor("virtual:/run/a/tessaron-vkbd.sock"));
  // Nothing of the identity escapes the folder.
  EXPECT_EQ(ConversationLock::PathFor("../../etc/x").parent_path(), folder);
  if (old != nullptr) {
    setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
  } else {
    unsetenv("XDG_RUNTIME_DIR");
  }
}

TEST_F(ConversationTest, WaiterSaysSoAfterASecondThenTakesTheLockOrGivesUp) {
  ConversationLock other(file());
  ManualClock clock;
  ASSERT_EQ(other.Acquire(clock, Millis{1000}, Millis{1000}, {}), ConversationLock::Outcome::kHeld);

  // Released while the waiter waits: it takes the lock, and says when its wait ended.
  ConversationLock mine(file());
  std::vector<std::pair<bool, Millis>> said;
  const Millis start = clock.Now();
  auto outcome = mine.Acquire(clock, Millis{1000}, Millis{60000}, [&](bool waiting) {
    said.emplace_back(waiting, clock.Now() - start);
    if (waiting) other.Release();
  });
  EXPECT_EQ(outcome, ConversationLock::Outcome::kHeld);
  ASSERT_EQ(said.size(), 2u);
  EXPECT_TRUE(said[0].first);
  EXPECT_GE(said[0].second, Millis{1000});
  EXPECT_LT(said[0].second, Millis{1000} + ConversationLock::kPoll * 2);
  EXPECT_FALSE(said[1].first);
  mine.Release();

  // Held throughout: the waiter gives up at the give-up time, never before.
  ASSERT_EQ(other.Acquire(clock, Millis{1000}, Millis{1000}, {}), ConversationLock::Outcome::kHeld);
  said.clear();
  const Millis second = clock.Now();
  outcome = mine.Acquire(clock, Millis{1000}, Millis{5000},
                         [&](bool waiting) { said.emplace_back(waiting, clock.Now() - second); });
  EXPECT_EQ(outcome, ConversationLock::Outcome::kGaveUp);
  EXPECT_GE(clock.Now() - second, Millis{5000});
  ASSERT_EQ(said.size(), 2u);
  EXPECT_FALSE(said[1].first);

  // Free: taken at once, nothing said.
  other.Release();
  said.clear();
  EXPECT_EQ(mine.Acquire(clock, Millis{1000}, Millis{5000},
                         [&](bool waiting) { said.emplace_back(waiting, Millis{0}); }),
            ConversationLock::Outcome::kHeld);
  EXPECT_TRUE(said.empty());
}

TEST_F(ConversationTest, UnusableFileLeavesTheConversationUnlocked) {
  std::filesystem::create_symlink(folder / "elsewhere", file());
  ConversationLock lock(file());
  ManualClock clock;
  EXPECT_EQ(lock.Acquire(clock, Millis{1000}, Millis{5000}, {}),
            ConversationLock::Outcome::kUnlockable);
  EXPECT_FALSE(std::filesystem::exists(folder / "elsewhere"));
}

// The link holds the lock from the first transaction of a sequence to its last, shares it with
// nested sequences, and sends nothing while another program holds it.
TEST_F(ConversationTest, LinkHoldsTheKeyboardForASequence) {
  testing::ScriptedTransport transport;
  ManualClock clock;
  Link link(transport, clock);
  link.SetConversationLock(std::make_unique<ConversationLock>(file()));
  CommandSet commands(link);
  ConversationLock other(file());
  auto other_gets_it = [&] {
    const auto outcome = other.Acquire(clock, Millis{1000}, Millis{0}, {});
    if (outcome == ConversationLock::Outcome::kHeld) other.Release();
    return outcome == ConversationLock::Outcome::kHeld;
  };

  {
    Conversation sequence(link);
    ASSERT_TRUE(sequence.held());
    EXPECT_FALSE(other_gets_it());
    EXPECT_EQ(commands.BeginAccess(), Reason::kOk);
    {
      Conversation nested(link);
      EXPECT_TRUE(nested.held());
    }
    EXPECT_FALSE(other_gets_it()) << "the nested sequence's end did not release the keyboard";
    EXPECT_EQ(commands.EndAccess(), Reason::kOk);
    EXPECT_FALSE(other_gets_it());
  }
  EXPECT_TRUE(other_gets_it());

  // Another program keeps it: the link says so after a second, gives up, and sends nothing.
  ASSERT_EQ(other.Acquire(clock, Millis{1000}, Millis{0}, {}), ConversationLock::Outcome::kHeld);
  std::vector<bool> notices;
  link.SetWaitingNotice([&](bool waiting) { notices.push_back(waiting); });
  const size_t sent = transport.sent().size();
  EXPECT_EQ(commands.BeginAccess(), Reason::kBusy);
  EXPECT_EQ(transport.sent().size(), sent);
  EXPECT_EQ(notices, (std::vector<bool>{true, false}));
  other.Release();
  EXPECT_EQ(commands.BeginAccess(), Reason::kOk);
  EXPECT_EQ(transport.sent().size(), sent + 1);
}

}  // namespace
}  // namespace tessaron::link
