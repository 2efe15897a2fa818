#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "base/clock.h"
#include "focus/focus_rules.h"
#include "focus/focus_source.h"
#include "focus/keyboard_switch.h"
#include "focus/profile_follower.h"
#include "link/commands.h"
#include "link/link.h"
#include "support/fake_transports.h"
#include "support/temp_folder.h"
#include "support/virtual_keyboard.h"
#include "vkbd/model/device_model.h"

namespace tessaron::focus {
namespace {

// Stands for a desktop: the test says which application comes to the front.
class FakeFocusSource final : public FocusSource {
 public:
  std::string_view Name() const override { return "fake"; }
  bool Start(Listener listener, std::string*) override {
    m_listener = std::move(listener);
    return true;
  }
  void Stop() override { m_listener = nullptr; }
  std::vector<std::string> RunningApplications() override { return {}; }
  void Front(std::string app, long long pid = 100, std::string instance = {}) {
    if (m_listener) m_listener({std::move(app), std::move(instance), pid});
  }

 private:
  Listener m_listener;
};

FocusRules Rules(std::vector<FocusRule> list, int otherwise = kLeaveAsIs) {
  FocusRules rules;
  rules.enabled = true;
  rules.otherwise = otherwise;
  rules.rules = std::move(list);
  return rules;
}

TEST(FocusRulesFile, TextRoundTripsAndHandEditsAreRead) {
  FocusRules rules =
      Rules({{"firefox", 1}, {"steam_app_570", kDefaultMode}, {"org.kde.dolphin", 2}}, 0);
  const auto again = ParseFocusRules(FocusRulesText(rules));
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(*again, rules);

  // As a person might write it: spaces, comments, other case, keys this version does not know.
  const auto hand = ParseFocusRules(
      "# mine\n[Follow]\n Enabled = Yes \nfuture=1\n[RULES]\nFirefox = 3\n\n; x\nfirefox=2\n");
  ASSERT_TRUE(hand.has_value());
  EXPECT_TRUE(hand->enabled);
  EXPECT_EQ(hand->otherwise, kLeaveAsIs);
  ASSERT_EQ(hand->rules.size(), 1u);  // the second line for the same application wins
  EXPECT_EQ(hand->rules[0], (FocusRule{"Firefox", 1}));
}

TEST(FocusRulesFile, BrokenLinesAreRefusedWithTheirNumber) {
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"[follow]\nenabled=maybe\n", "line 2: enabled is yes or no"},
      {"[follow]\notherwise=4\n", "line 2: otherwise is 1, 2, 3, default or none"},
      {"[rules]\nfirefox=none\n", "line 2: the profile of firefox is 1, 2, 3 or default"},
      {"[rules]\nfirefox\n", "line 2: no '='"},
      {"[rules\n", "line 1: a section name"},
      {"[rules]\n=1\n", "line 2: not an application name"},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(ParseFocusRules(c.text, &error).has_value()) << c.text;
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.text << " gave " << error;
  }
}

TEST(FocusRulesFile, MissingFileIsNoRulesAndSavingCreatesTheFolder) {
  const tessaron::testing::TempFolder dir("focus-rules");
  const auto path = dir / "tessaron" / "focus-rules.ini";
  EXPECT_EQ(LoadFocusRules(path), FocusRules{});
  const FocusRules rules = Rules({{"mpv", 0}});
  ASSERT_TRUE(SaveFocusRules(path, rules));
  EXPECT_EQ(LoadFocusRules(path), rules);
  std::ofstream(path) << "[rules]\nmpv=9\n";
  std::string error;
  EXPECT_FALSE(LoadFocusRules(path, &error).has_value());
  EXPECT_NE(error.find("focus-rules.ini: line 2"), std::string::npos) << error;
  EXPECT_EQ(FocusRulesPath([](const char* name) -> std::optional<std::string> {
              if (std::string_view(name) == "HOME") return "/home/u";
              return std::nullopt;
            }),
            "/home/u/.config/tessaron/focus-rules.ini");
}

TEST(FocusRules, TargetByClassThenInstanceThenFallback) {
  const FocusRules rules = Rules({{"Firefox", 1}, {"steam_app_570", kDefaultMode}}, 0);
  const struct {
    FocusedWindow window;
    int target;
  } cases[] = {
      {{"firefox", "Navigator", 1}, 1},               // no case
      {{"Steam", "steam_app_570", 1}, kDefaultMode},  // by the instance when the class has none
      {{"unknown.app", "", 1}, 0},                    // everything else
      {{"", "", 0}, kLeaveAsIs},                      // no window in front
  };
  for (const auto& c : cases) EXPECT_EQ(TargetProfile(rules, c.window), c.target) << c.window.app;
  FocusRules leave = rules;
  leave.otherwise = kLeaveAsIs;
  EXPECT_EQ(TargetProfile(leave, {"unknown.app", "", 1}), kLeaveAsIs);
}

TEST(FocusSourceChoice, FromTheSessionsEnvironment) {
  using Env = std::map<std::string, std::string>;
  const struct {
    Env env;
    SourceKind kind;
  } cases[] = {
      {{{"DISPLAY", ":0"}}, SourceKind::kX11},
      {{{"WAYLAND_DISPLAY", "wayland-1"}, {"SWAYSOCK", "/run/s"}, {"DISPLAY", ":0"}},
       SourceKind::kSway},
      {{{"WAYLAND_DISPLAY", "wayland-0"}, {"XDG_CURRENT_DESKTOP", "KDE"}}, SourceKind::kKWin},
      // GNOME on Wayland tells nobody; its Xwayland server knows only X11 windows.
      {{{"WAYLAND_DISPLAY", "wayland-0"}, {"DISPLAY", ":0"}, {"XDG_CURRENT_DESKTOP", "GNOME"}},
       SourceKind::kNone},
      {{}, SourceKind::kNone},
      {{{"TESSARON_FOCUS_SOURCE", "x11"}, {"WAYLAND_DISPLAY", "w"}}, SourceKind::kX11},
  };
  for (const auto& c : cases) {
    const auto lookup = [&c](const char* name) -> std::optional<std::string> {
      const auto found = c.env.find(name);
      return found == c.env.end() ? std::nullopt : std::optional<std::string>(found->second);
    };
    EXPECT_EQ(ChooseSource(lookup), c.kind) << SourceName(c.kind);
  }
}

// The follower against a fake desktop, writing into a recorder that the test can hold up.
class Follower : public ::testing::Test {
 protected:
  static constexpr long long kOwnPid = 4242;
  FakeFocusSource source;
  FocusRules rules = Rules({{"game", 1}, {"editor", 2}, {"plain", kDefaultMode}}, 0);
  std::mutex mutex;
  std::condition_variable changed;
  bool hold = false;
  std::vector<int> written;
  std::unique_ptr<ProfileFollower> follower;

  void SetUp() override {
    follower = std::make_unique<ProfileFollower>(
        [this] {
          std::lock_guard lock(mutex);
          return rules;
        },
        [this](int n) {
          std::unique_lock lock(mutex);
          written.push_back(n);
          changed.notify_all();
          changed.wait(lock, [this] { return !hold; });
        },
        kOwnPid);
    std::string error;
    ASSERT_TRUE(source.Start([this](const FocusedWindow& w) { follower->OnFocus(w); }, &error));
  }
  // One focus change, then the keyboard catches up before the next.
  void Front(std::string app, long long pid = 100) {
    source.Front(std::move(app), pid);
    follower->WaitIdle();
  }
  std::vector<int> Written() {
    follower->WaitIdle();
    std::lock_guard lock(mutex);
    return written;
  }
};

TEST_F(Follower, RulesUnknownApplicationsAndTheProgramsOwnWindow) {
  Front("game");
  Front("somewhere.else");     // no rule: the fallback, profile 1
  Front("plain");              // a rule for the default mode
  Front("tessaron", kOwnPid);  // opening the program switches nothing
  EXPECT_EQ(Written(), (std::vector<int>{1, 0, kDefaultMode}));
  {
    std::lock_guard lock(mutex);
    rules.otherwise = kLeaveAsIs;
  }
  Front("other.unknown");
  Front("");  // no window in front
  EXPECT_EQ(Written(), (std::vector<int>{1, 0, kDefaultMode}));
  {
    std::lock_guard lock(mutex);
    rules.enabled = false;
  }
  Front("editor");
  EXPECT_EQ(Written(), (std::vector<int>{1, 0, kDefaultMode}));
}

TEST_F(Follower, RapidChangesWriteOnlyTheLatestBehindTheOneInFlight) {
  {
    std::lock_guard lock(mutex);
    hold = true;  // the keyboard is slow: the first write does not end
  }
  source.Front("editor");
  {
    std::unique_lock lock(mutex);
    changed.wait(lock, [this] { return written.size() == 1; });
  }
  for (int i = 0; i < 200; ++i) source.Front(i % 2 == 0 ? "game" : "plain");
  source.Front("somewhere.else");
  source.Front("game");
  {
    std::lock_guard lock(mutex);
    hold = false;
  }
  changed.notify_all();
  EXPECT_EQ(Written(), (std::vector<int>{2, 1}));
  EXPECT_EQ(follower->LastTarget(), 1);
}

TEST_F(Follower, AManualChoiceHoldsUntilAnotherApplicationComesToTheFront) {
  Front("game");
  EXPECT_EQ(Written(), (std::vector<int>{1}));
  follower->OnManualChoice();
  Front("game");               // another window of the same application
  Front("tessaron", kOwnPid);  // the program's own window, where the choice was made
  Front("game");
  EXPECT_EQ(Written(), (std::vector<int>{1}));
  Front("editor");
  Front("game");
  EXPECT_EQ(Written(), (std::vector<int>{1, 2, 1}));
}

TEST_F(Follower, AManualChoiceDropsASwitchStillWaiting) {
  {
    std::lock_guard lock(mutex);
    hold = true;
  }
  source.Front("editor");
  {
    std::unique_lock lock(mutex);
    changed.wait(lock, [this] { return written.size() == 1; });
  }
  source.Front("game");  // waits behind the write in flight
  follower->OnManualChoice();
  {
    std::lock_guard lock(mutex);
    hold = false;
  }
  changed.notify_all();
  EXPECT_EQ(Written(), (std::vector<int>{2}));
}

// The switch itself against the virtual keyboard's device model.
TEST(KeyboardSwitch, WritesOnlyWhatChangesAndLeavesTheDefaultModeForARule) {
  testing::VirtualKeyboard keyboard;
  auto writes = [&keyboard] { return keyboard.Sent(link::kCmdWriteDeviceBlock); };

  keyboard.model.PressProfile(3);  // the default mode
  EXPECT_EQ(SwitchKeyboardTo(keyboard.commands, 1), 1);
  EXPECT_EQ(keyboard.model.memories().device_block[link::kDeviceBlockActiveProfile], 1);
  EXPECT_EQ(writes(), 1);
  EXPECT_EQ(SwitchKeyboardTo(keyboard.commands, 1), 1);  // already there: read, not written
  EXPECT_EQ(writes(), 1);
  EXPECT_EQ(SwitchKeyboardTo(keyboard.commands, kDefaultMode), kDefaultMode);
  EXPECT_EQ(keyboard.model.memories().device_block[link::kDeviceBlockActiveProfile], 3);
  EXPECT_EQ(SwitchKeyboardTo(keyboard.commands, -1), std::nullopt);
  EXPECT_EQ(writes(), 2);
  keyboard.model.SetPlugged(false);
  EXPECT_EQ(SwitchKeyboardTo(keyboard.commands, 0), std::nullopt);
}

}  // namespace
}  // namespace tessaron::focus
