// Every caption of the main window's keyboard and lighting controls and of the assignment
// dialog fits its control, in every shipped language, with the default skin.
#include <QApplication>
#include <QCheckBox>
#include <QFontMetrics>
#include <QLabel>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/clock.h"
#include "keys/widgets/composite_dialog.h"
#include "keys/widgets/keyboard_view.h"
#include "keys/widgets/view_settings.h"
#include "lighting/widgets/lighting_panel.h"
#include "link/commands.h"
#include "link/link.h"
#include "link/link_state.h"
#include "profiles/profile_data.h"
#include "support/application.h"
#include "support/fake_transports.h"
#include "support/scripted_prompter.h"
#include "support/temp_folder.h"
#include "support/virtual_keyboard.h"
#include "text/language.h"
#include "ui/widgets/base_dialog.h"
#include "ui/widgets/png_button.h"

namespace tessaron {
namespace {

const std::filesystem::path kProgramDir = TESSARON_TEST_PROGRAM_DIR;

class StoredLanguage final : public text::ProgramKey {
 public:
  explicit StoredLanguage(uint32_t id) : m_id(id) {}
  std::optional<uint32_t> ReadDword(std::string_view) const override { return m_id; }
  bool WriteDword(std::string_view, uint32_t) override { return true; }

 private:
  uint32_t m_id;
};
class AnySystem final : public text::SystemLanguage {
 public:
  uint16_t DefaultLanguageId() const override { return 0x0409; }
};

// The captions of a window that do not fit their controls, as "text (needed > room)".
std::vector<std::string> Overflows(const QWidget& root) {
  std::vector<std::string> found;
  auto check = [&](const QString& text, const QFont& font, int room) {
    if (text.isEmpty() || room <= 1) return;
    const int needed = QFontMetrics(font).horizontalAdvance(text);
    if (needed > room) {
      found.push_back(text.toStdString() + " (" + std::to_string(needed) + " > " +
                      std::to_string(room) + ")");
    }
  };
  for (const QLabel* label : root.findChildren<QLabel*>()) {
    if (label->wordWrap() || label->textFormat() == Qt::RichText) continue;
    check(label->text(), label->font(), label->contentsRect().width());
  }
  for (const ui::CPngButton* button : root.findChildren<ui::CPngButton*>()) {
    if (button->GetCaptionStyle().font_family.isEmpty() || button->GetCaptionStyle().rotated)
      continue;
    check(button->text(), button->CaptionFont(), button->CaptionArea().width());
  }
  for (const QCheckBox* box : root.findChildren<QCheckBox*>()) {
    check(box->text(), box->font(), box->contentsRect().width() - 20);
  }
  return found;
}

class Captions : public ::testing::TestWithParam<uint32_t> {
 protected:
  static void SetUpTestSuite() { tessaron::testing::EnsureApplication(); }
};

TEST_P(Captions, FitTheirControls) {
  StoredLanguage key(GetParam());
  AnySystem system;
  text::Language language(kProgramDir, key, system);
  ASSERT_EQ(language.Id(), GetParam());
  tessaron::testing::ScriptedPrompter prompter;
  profiles::ProfileData working;
  link::LinkState link_state;
  keys::MemoryViewSettings settings;
  tessaron::testing::VirtualKeyboard keyboard;
  const tessaron::testing::TempFolder folder("captions");

  ui::CBaseDialog window(102, nullptr, kProgramDir / "Skins" / "Main.ini");
  window.Initialise();
  keys::KeyboardView view({window, working, [] { return 0; }, link_state, language, prompter,
                           settings, keyboard.clock, kProgramDir / "Skins" / "Composite.ini"},
                          {});
  view.Build();
  std::atomic<int> profile{0};
  lighting::LightingPanel panel(
      window, [&keyboard] { return &keyboard.commands; }, profile, language, prompter,
      folder / "wskb.ini", "");
  panel.Build();
  view.OnLanguage(language.Index());
  panel.OnLanguage(language.Index());
  EXPECT_EQ(Overflows(window), std::vector<std::string>{}) << "main window";

  std::vector<std::string> dialog;
  view.SetDialogRunner([&](keys::Tessaron_DlgComposite& d) {
    d.show();
    for (int tab : {keys::composite_id::kTabKey, keys::composite_id::kTabMacro,
                    keys::composite_id::kTabMedia, keys::composite_id::kTabFunction}) {
      d.SendCommand(tab);
      for (const std::string& o : Overflows(d)) dialog.push_back(o);
    }
    d.SendCommand(ui::kIdCancel);
  });
  view.ClickKeyButton(1058);  // A
  EXPECT_EQ(dialog, std::vector<std::string>{}) << "assignment dialog";
}

INSTANTIATE_TEST_SUITE_P(Shipped, Captions,
                         ::testing::Values(0x0409, 0x040C, 0x040A, 0x0416, 0x0412, 0x0804, 0x0404,
                                           0x0407),
                         [](const ::testing::TestParamInfo<uint32_t>& param) {
                           char name[16];
                           std::snprintf(name, sizeof name, "Lang%04X",
                                         static_cast<unsigned>(param.param));
                           return std::string(name);
                         });

}  // namespace
}  // namespace tessaron
