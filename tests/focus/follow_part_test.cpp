#include "focus/widgets/follow_part.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QWidget>

#include <unistd.h>

#include <filesystem>

#include "focus/widgets/rules_dialog.h"
#include "support/application.h"
#include "support/scripted_prompter.h"
#include "support/temp_folder.h"

namespace tessaron::focus {
namespace {

// The ids as the texts, so that a test sees which text went where.
class IdTexts final : public TextSource {
 public:
  std::string Text(std::string_view id) const override { return std::string(id); }
};

class FakeSource final : public FocusSource {
 public:
  std::string_view Name() const override { return "fake"; }
  bool Start(Listener listener, std::string*) override {
    listener_ = std::move(listener);
    ++starts;
    return answers;
  }
  void Stop() override { listener_ = nullptr; }
  std::vector<std::string> RunningApplications() override { return {"org.example.Game", "mpv"}; }
  Listener listener_;
  int starts = 0;
  bool answers = true;
};

class FollowPartTest : public ::testing::Test {
 protected:
  void SetUp() override { tessaron::testing::EnsureApplication(); }

  std::unique_ptr<FollowPart> Make(SourceKind kind, FakeSource** made) {
    FollowPartContext context{*window, texts, prompter, dir / "focus-rules.ini"};
    context.kind = kind;
    context.switch_keyboard = [this](int n) -> std::optional<int> {
      switched.push_back(n);
      return n;
    };
    context.active_profile = [] { return 0; };
    context.make_source = [made](SourceKind k) -> std::unique_ptr<FocusSource> {
      if (k == SourceKind::kNone) return nullptr;
      auto source = std::make_unique<FakeSource>();
      *made = source.get();
      return source;
    };
    auto part = std::make_unique<FollowPart>(std::move(context));
    part->Build();
    return part;
  }

  tessaron::testing::TempFolder dir{"follow-part"};
  // Its layout file is never read: the part only binds and watches commands on it.
  std::unique_ptr<ui::CBaseDialog> window =
      (tessaron::testing::EnsureApplication(),
       std::make_unique<ui::CBaseDialog>(0, nullptr, "main.ini"));
  IdTexts texts;
  testing::ScriptedPrompter prompter;
  std::vector<int> switched;
};

TEST_F(FollowPartTest, TheEditorOffersRunningApplicationsAndSavesWhatWasChosen) {
  FakeSource* source = nullptr;
  auto part = Make(SourceKind::kX11, &source);
  ASSERT_NE(source, nullptr);
  EXPECT_FALSE(part->Following());  // no rules: nothing is asked of the desktop
  window->SendCommand(kIdFollowRules);
  RulesDialog* editor = part->Editor();
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->findChild<QLabel*>("followSource")->text(), "IDS_FOLLOW_SOURCE_X11");
  ASSERT_EQ(editor->ApplicationChooser()->count(), 2);
  EXPECT_EQ(editor->ApplicationChooser()->itemText(0), "org.example.Game");

  editor->EnabledBox()->setChecked(true);
  editor->ApplicationChooser()->setCurrentIndex(0);
  editor->ProfileChooser()->setCurrentIndex(editor->ProfileChooser()->findData(2));
  editor->AddButton()->click();
  editor->ApplicationChooser()->setEditText("steam_app_570");  // typed, not running
  editor->ProfileChooser()->setCurrentIndex(editor->ProfileChooser()->findData(kDefaultMode));
  editor->AddButton()->click();
  editor->ApplicationChooser()->setEditText("bad=name");  // the file could not hold it
  editor->AddButton()->click();
  editor->ApplicationChooser()->setEditText("ORG.EXAMPLE.GAME");  // the same application
  editor->ProfileChooser()->setCurrentIndex(editor->ProfileChooser()->findData(0));
  editor->AddButton()->click();
  ASSERT_EQ(editor->Table()->rowCount(), 2);
  editor->ApplicationChooser()->setEditText("mpv");
  editor->AddButton()->click();
  editor->RemoveButton()->click();  // the row just added is the current one
  editor->OtherwiseChooser()->setCurrentIndex(editor->OtherwiseChooser()->findData(1));
  editor->accept();
  QApplication::processEvents();

  FocusRules expected;
  expected.enabled = true;
  expected.otherwise = 1;
  expected.rules = {{"org.example.Game", 0}, {"steam_app_570", kDefaultMode}};
  EXPECT_EQ(LoadFocusRules(dir / "focus-rules.ini"), expected);
  EXPECT_TRUE(part->Following());
  // The source now feeds the follower, which switches by the saved rules.
  source->listener_({"steam_app_570", "", 77});
  part->follower()->WaitIdle();
  EXPECT_EQ(switched, (std::vector<int>{kDefaultMode}));
}

TEST_F(FollowPartTest, AChoiceByHandHoldsAndNoSourceIsSaidPlainly) {
  FakeSource* source = nullptr;
  auto part = Make(SourceKind::kSway, &source);
  FocusRules rules;
  rules.enabled = true;
  rules.rules = {{"game", 1}, {"editor", 2}};
  ASSERT_TRUE(SaveFocusRules(dir / "focus-rules.ini", rules));
  window->SendCommand(kIdFollowRules);
  part->Editor()->reject();
  QApplication::processEvents();
  ASSERT_TRUE(part->Following());
  source->listener_({"game", "", 5});
  part->follower()->WaitIdle();
  window->SendCommand(1137);  // a profile button: the profiles part switches, the follower holds
  source->listener_({"game", "", 5});
  part->follower()->WaitIdle();
  source->listener_({"editor", "", 6});
  part->follower()->WaitIdle();
  EXPECT_EQ(switched, (std::vector<int>{1, 2}));

  FakeSource* none = nullptr;
  auto bare = Make(SourceKind::kNone, &none);
  bare->OpenEditor();
  EXPECT_EQ(bare->Editor()->findChild<QLabel*>("followSource")->text(), "IDS_FOLLOW_NO_SOURCE");
  EXPECT_EQ(bare->Editor()->ApplicationChooser()->count(), 0);
  bare->Editor()->reject();

  // A desktop that does not answer is said too, and asked again when the editor opens.
  std::filesystem::remove(dir / "focus-rules.ini");
  FakeSource* silent = nullptr;
  auto quiet = Make(SourceKind::kKWin, &silent);
  silent->answers = false;
  quiet->OpenEditor();
  EXPECT_EQ(quiet->Editor()->findChild<QLabel*>("followSource")->text(),
            "IDS_FOLLOW_SOURCE_FAILED");
  quiet->Editor()->reject();
  QApplication::processEvents();
  quiet->OpenEditor();
  EXPECT_EQ(silent->starts, 2);
  quiet->Editor()->reject();
}

}  // namespace
}  // namespace tessaron::focus
