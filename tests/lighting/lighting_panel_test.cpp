#include "lighting/widgets/lighting_panel.h"

#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "keys/key_buttons.h"
#include "lighting/widgets/lighting_panel_ids.h"
#include "lighting/widgets/panel_controls.h"
#include "lighting_rig.h"
#include "support/application.h"
#include "support/scripted_prompter.h"
#include "text/ini_file.h"
#include "text/language.h"
#include "ui/widgets/base_dialog.h"
#include "ui/widgets/png_button.h"

namespace tessaron::lighting::testing {
namespace {

class MemoryKey final : public text::ProgramKey {
 public:
  std::optional<uint32_t> ReadDword(std::string_view) const override { return text::kEnglish; }
  bool WriteDword(std::string_view, uint32_t) override { return true; }
};
class EnglishSystem final : public text::SystemLanguage {
 public:
  uint16_t DefaultLanguageId() const override { return text::kEnglish; }
};

// Every lighting-area control by skin key, 10 pixels apart, so each sits at its own place.
std::string MainIni() {
  const char* keys[] = {"CONTROL_DengStaPic",    "CONTROL_DengStatic",    "CONTROL_XGcombox",
                        "CONTROL_LightStatic",   "CONTROL_LightSlider",   "CONTROL_SpeedStatic",
                        "CONTROL_SpeedSlider",   "CONTROL_BLFXStatic",    "CONTROL_BLFXLStaPic",
                        "CONTROL_BLFXRStaPic",   "CONTROL_FYYSStatic",    "CONTROL_FYYSButton",
                        "CONTROL_FYSJSStaPic",   "CONTROL_FYSJSStatic",   "CONTROL_HXysStatic",
                        "CONTROL_HXysButton",    "CONTROL_HXsjsStaPic",   "CONTROL_HXsjsStatic",
                        "CONTROL_HONGPIC",       "CONTROL_HUANGPIC",      "CONTROL_LVPIC",
                        "CONTROL_LANPIC",        "CONTROL_USERysStatic",  "CONTROL_USERysButton",
                        "CONTROL_USERjsStatic",  "CONTROL_USERjsButton",  "CONTROL_USERgjStatic",
                        "CONTROL_USERgjStaPic1", "CONTROL_USERgjStaPic2", "CONTROL_umCombo",
                        "CONTROL_JDTStatic",     "CONTROL_UsbStatic",     "FUNC_REPORT1",
                        "FUNC_REPORT2",          "FUNC_REPORT3",          "FUNC_REPORT4",
                        "CONTROL_Profiles",      "CONTROL_Lighting",      "CONTROL_Working"};
  std::string ini = "[SCREEN]\nMain=back.png\n[BUTTONINFO]\n";
  int y = 10;
  for (const char* key : keys) {
    ini += std::string(key) + "=20," + std::to_string(y) + ",60,24\n";
    y += 10;
  }
  ini +=
      "CONTROL_BLFXStatic2=300,10,0,0\nCONTROL_BLFXLStaPic2=300,40,0,0\nCONTROL_BLFXRStaPic2=300,"
      "70,0,0\n"
      "CONTROL_BLFXStatic3=400,10,0,0\nCONTROL_BLFXLStaPic3=400,40,0,0\nCONTROL_BLFXRStaPic3=400,"
      "70,0,0\n";
  ini += "[Control_Name]\nDeng=Skin lights\nWorking=Skin working\nUsb=Skin rate\n";
  return ini;
}

// A fresh keyboard in profile 2 (p = 1), the window with its key buttons, the panel read in full.
class LightingPanelTest : public ::testing::Test, protected tessaron::testing::VirtualKeyboard {
 protected:
  LightingPanelTest() {
    tessaron::testing::EnsureApplication();
    std::filesystem::create_directories(folder.path() / "Skins");
    WriteText(folder.path() / "Skins" / "Main.ini", MainIni());
    QImage background(600, 500, QImage::Format_RGB32);
    background.fill(QColor(0x20, 0x22, 0x28));
    background.save(QString::fromStdString((folder.path() / "Skins" / "back.png").string()), "PNG");
    WriteText(folder.path() / "Lang0409.ini",
              "[TEXT]\nIDS_KEYBOARD_FUNC_DENG=Lighting\nIDS_KEYBOARD_FUNC_USB=Report rate\n"
              "IDS_MAIN_KEYBOARD_ABSENT=Unplugged.\n"
              "[Mode]\n1=Wave\n3=Rain\n4=Ripple\n20=Custom\n");
    language = std::make_unique<text::Language>(folder.path(), key, system);
    SetMemories([](vkbd::Memories& m) { m.device_block[link::kDeviceBlockActiveProfile] = 1; });
    profile = 1;

    window = std::make_unique<ui::CBaseDialog>(102, nullptr, folder.path() / "Skins" / "Main.ini");
    window->Initialise();
    const ui::ButtonFaces faces = window->Faces("n.jpg", "o.jpg", "d.jpg", "n.jpg", "s.jpg");
    for (const keys::KeyButton& b : keys::KeyButtons()) {
      window->PlaceImageButton(b.control_id, keys::KeyButtonSkinKey(b), faces);
    }
    for (int id : keys::kGButtonIds) window->PlaceImageButton(id, "G", faces);
    window->PlaceImageButton(keys::kFnButtonId, "KEY_FN", faces);

    LightingPanel::Hooks hooks;
    hooks.profile_guard = [this] { return guard_allows; };
    hooks.refresh_key_assignments = [this] { ++refreshes; };
    hooks.random = [] { return 17; };
    panel = std::make_unique<LightingPanel>(*window, commands, profile, *language, prompter,
                                            folder.path() / "wskb.ini", Prefix(), hooks);
    panel->Build();
    panel->OnProfileReloaded();
    Take();
  }

  std::string Prefix() const { return (folder.path() / "UserDengColor_").string(); }
  // Changes profile 2's record on the keyboard and reads it again.
  void SetRecord(const std::function<void(uint8_t*)>& change) {
    SetMemories([&](vkbd::Memories& m) { change(m.settings.data() + 42); });
    panel->OnProfileReloaded();
    Take();
  }
  std::vector<Wire> Take() { return TakeWires(transport); }

  template <class T = QWidget>
  T* Control(int id) const {
    T* control = window->ControlAs<T>(id);
    EXPECT_NE(control, nullptr) << id;
    return control;
  }
  bool Shown(int id) const { return !Control(id)->isHidden(); }
  QString PictureOf(int id) const { return Control<CPictureControl>(id)->PictureName(); }
  void Click(int id) { Control<QAbstractButton>(id)->click(); }
  void SwitchOn() {
    if (!panel->PerKeySwitchOn()) Click(kIdSwitchPicture);
    ASSERT_TRUE(panel->PerKeySwitchOn());
  }
  void SelectEffect(int effect) {
    const int position = panel->lighting().effect_menu().PositionOf(effect);
    ASSERT_GE(position, 0);
    auto* combo = Control<QComboBox>(kIdEffectCombo);
    combo->setCurrentIndex(position);
    emit combo->activated(position);
  }
  ui::CPngButton* Key(const char* name) const {
    return window->Button(keys::FindKeyButtonByName(name)->control_id);
  }

  TempFolder folder;
  MemoryKey key;
  EnglishSystem system;
  std::unique_ptr<text::Language> language;
  tessaron::testing::ScriptedPrompter prompter;
  std::atomic<int> profile{0};
  bool guard_allows = true;
  int refreshes = 0;
  std::unique_ptr<ui::CBaseDialog> window;
  std::unique_ptr<LightingPanel> panel;
};

TEST_F(LightingPanelTest, ControlsTakeTheirSkinPlacesAndLabelTexts) {
  EXPECT_EQ(Control(kIdSwitchPicture)->geometry(), QRect(20, 10, 60, 24));
  EXPECT_EQ(Control(kIdEffectCombo)->geometry(), QRect(20, 30, 60, 24));
  EXPECT_EQ(Control(kIdReportRate[3])->geometry(), QRect(20, 360, 60, 24));
  // Skin label texts first, then the language file's; the working-mode label has no language text.
  EXPECT_EQ(Control<QLabel>(kIdSwitchLabel)->text(), "Skin lights");
  EXPECT_EQ(Control<QLabel>(kIdWorkingLabel)->text(), "Skin working");
  panel->OnLanguage(0);
  EXPECT_EQ(Control<QLabel>(kIdSwitchLabel)->text(), "Lighting");
  EXPECT_EQ(Control<QLabel>(kIdReportRateLabel)->text(), "Report rate");
  EXPECT_EQ(Control<QLabel>(kIdSpeedLabel)->text(), "#Error");
  EXPECT_EQ(Control<QLabel>(kIdWorkingLabel)->text(), "Skin working");
  // The effect list: one entry per offered effect, named by the language file.
  auto* combo = Control<QComboBox>(kIdEffectCombo);
  ASSERT_EQ(combo->count(), 19);
  EXPECT_EQ(combo->itemText(0), "Wave");
  EXPECT_EQ(combo->itemText(18), "Custom");
  EXPECT_EQ(combo->itemText(1), "1");  // no name for effect 2 in the file
  // Arrow keys on the effect list never step through the effects (each step would be written).
  SwitchOn();
  Take();
  QTest::keyClick(combo, Qt::Key_Down);
  EXPECT_EQ(combo->currentIndex(), 0);
  EXPECT_TRUE(Take().empty());
  Click(kIdSwitchPicture);
  // The switch is off again with the fresh keyboard's effect 1 selected.
  EXPECT_EQ(PictureOf(kIdSwitchPicture), "dengup");
  EXPECT_EQ(combo->currentIndex(), 0);
}

TEST_F(LightingPanelTest, DirectionButtonsFollowTheEffect) {
  struct Case {
    int effect;
    uint8_t direction;
    const char* first;
    const char* second;
    QPoint first_at;  // the plain layout or the "2" / "3" variant
  };
  const Case cases[] = {
      {4, 0xFF, "kuosandown", "julong", QPoint(20, 90)},
      {4, 0x00, "kuosan", "julongdown", QPoint(20, 90)},
      {3, 0x00, "upup", "downdown", QPoint(400, 40)},
      {3, 0xFF, "updown", "downup", QPoint(400, 40)},
      {1, 0xFF, "leftdown", "rightup", QPoint(300, 40)},
      {5, 0x00, "leftup", "rightdown", QPoint(300, 40)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.effect);
    SetRecord([&](uint8_t* r) {
      r[record::kEffect] = static_cast<uint8_t>(c.effect);
      r[record::kDirection] = c.direction;
    });
    EXPECT_EQ(PictureOf(kIdDirectionFirst), c.first);
    EXPECT_EQ(PictureOf(kIdDirectionSecond), c.second);
    // Variants move the buttons and keep the plain layout's size.
    EXPECT_EQ(Control(kIdDirectionFirst)->geometry(), QRect(c.first_at, QSize(60, 24)));
  }
  // Selecting another effect loads its layout and image pair at once.
  SwitchOn();
  SelectEffect(4);
  EXPECT_EQ(Control(kIdDirectionFirst)->pos(), QPoint(20, 90));
  EXPECT_EQ(PictureOf(kIdDirectionFirst), "kuosan");
  SelectEffect(3);
  EXPECT_EQ(Control(kIdDirectionFirst)->pos(), QPoint(400, 40));
  EXPECT_EQ(PictureOf(kIdDirectionSecond), "downdown");
}

TEST_F(LightingPanelTest, SlidersShowTheFaceOfTheirValue) {
  struct Case {
    uint8_t brightness, speed;
    int brightness_position;
    const char* brightness_face;
    int speed_position;
    const char* speed_face;
  };
  const Case cases[] = {
      {0, 0, 0, "0", 24, "51"},
      {5, 1, 5, "5", 23, "50"},
      {6, 23, 6, "7", 1, "28"},  // image 6 is no brightness face
      {24, 24, 24, "25", 0, "27"},
  };
  auto* brightness = Control<CBitmapSlider>(kIdBrightnessSlider);
  auto* speed = Control<CBitmapSlider>(kIdSpeedSlider);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.brightness);
    SetRecord([&](uint8_t* r) {
      r[record::kBrightness] = c.brightness;
      r[record::kSpeed] = c.speed;
    });
    EXPECT_EQ(brightness->Position(), c.brightness_position);
    EXPECT_EQ(brightness->FaceName(), c.brightness_face);
    EXPECT_EQ(speed->Position(), c.speed_position);
    EXPECT_EQ(speed->FaceName(), c.speed_face);
  }
  // A user's move shows the new face before anything else.
  brightness->MoveTo(6);
  EXPECT_EQ(brightness->FaceName(), "7");
  speed->MoveTo(3);
  EXPECT_EQ(speed->FaceName(), "30");
}

TEST_F(LightingPanelTest, SliderPositionsSpanTheTrack) {
  auto* slider = Control<CBitmapSlider>(kIdBrightnessSlider);
  slider->resize(250, 24);
  EXPECT_EQ(slider->PositionAt(0), 0);
  EXPECT_EQ(slider->PositionAt(11), 0);
  EXPECT_EQ(slider->PositionAt(125), 12);
  EXPECT_EQ(slider->PositionAt(239), 24);
  EXPECT_EQ(slider->PositionAt(400), 24);
  std::vector<std::pair<int, int>> seen;
  slider->SetNotify([&](int id, int position) { seen.emplace_back(id, position); });
  slider->SetPosition(0);
  QTest::mouseClick(slider, Qt::LeftButton, {}, QPoint(125, 12));
  QTest::mouseClick(slider, Qt::LeftButton, {}, QPoint(125, 12));  // no change, no notification
  QTest::keyClick(slider, Qt::Key_Right);
  EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{kIdBrightnessSlider, 12},
                                                    {kIdBrightnessSlider, 13}}));
}

TEST_F(LightingPanelTest, VisibilityFollowsTheEffectWhileThePanelIsOn) {
  const int speed = kIdSpeedSlider, direction = kIdDirectionFirst, four = kIdFourColour[0],
            reactive = kIdReactiveColourButton, random = kIdReactiveRandomSwitch,
            breathing = kIdBreathingColourButton, user = kIdUserModeCombo;
  const std::vector<int> watched = {speed, direction, four, reactive, random, breathing, user};
  struct Case {
    int effect;
    std::vector<int> shown;
  };
  const Case cases[] = {
      {1, {speed, direction, breathing}},
      {3, {speed, direction}},
      {4, {direction}},
      {7, {reactive}},
      {8, {speed}},
      {16, {reactive, random}},
      {15, {speed, breathing}},
      {18, {four}},
      {20, {user}},
  };
  SwitchOn();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.effect);
    SelectEffect(c.effect);
    EXPECT_TRUE(Shown(kIdEffectCombo));
    EXPECT_TRUE(Shown(kIdBrightnessSlider));
    std::vector<int> shown;
    for (int id : watched) {
      if (Shown(id)) shown.push_back(id);
    }
    EXPECT_EQ(shown, c.shown);
  }
  // Labels go with their controls.
  SelectEffect(16);
  EXPECT_TRUE(Shown(kIdReactiveRandomLabel));
  EXPECT_FALSE(Shown(kIdMulticolourLabel));
}

TEST_F(LightingPanelTest, SwitchingOffHidesTheEffectControlsButNotTheReportRate) {
  SwitchOn();
  EXPECT_EQ(PictureOf(kIdSwitchPicture), "dengdown");
  EXPECT_EQ(text::IniFile(folder.path() / "wskb.ini").GetString("KEYCOLOR", "DengCheck", ""), "1");
  EXPECT_TRUE(Shown(kIdEffectCombo));

  Click(kIdSwitchPicture);
  EXPECT_FALSE(panel->PerKeySwitchOn());
  EXPECT_EQ(PictureOf(kIdSwitchPicture), "dengup");
  EXPECT_EQ(text::IniFile(folder.path() / "wskb.ini").GetString("KEYCOLOR", "DengCheck", ""), "0");
  EXPECT_EQ(refreshes, 1);
  EXPECT_FALSE(Shown(kIdEffectCombo));
  EXPECT_FALSE(Shown(kIdBrightnessSlider));
  for (int id : kIdReportRate) EXPECT_TRUE(Shown(id));
  EXPECT_TRUE(Shown(kIdReportRateLabel));
  EXPECT_TRUE(Shown(kIdSwitchPicture));
  EXPECT_TRUE(Take().empty());
}

TEST_F(LightingPanelTest, TheProfileGuardCanRefuseSwitchingOn) {
  guard_allows = false;
  Click(kIdSwitchPicture);
  EXPECT_FALSE(panel->PerKeySwitchOn());
  EXPECT_EQ(PictureOf(kIdSwitchPicture), "dengup");
  EXPECT_FALSE(Shown(kIdEffectCombo));
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "wskb.ini"));
}

TEST_F(LightingPanelTest, SwitchingOnReturnsKeysToTheirFacesAndClicksPaint) {
  Key("A")->SetSelected(true);
  Key("B")->SetColourFrame(0x123456, 0, true);
  SetRecord([](uint8_t* r) { r[record::kEffect] = 20; });
  SwitchOn();
  EXPECT_FALSE(Key("A")->IsSelected());
  // Effect 20 shows the per-key colours: a fresh user mode paints every key red.
  EXPECT_TRUE(Key("B")->ColourFrameOn());
  EXPECT_EQ(Key("B")->ColourFrameColour(), 0x0000FFu);

  // A click paints with the paint colour (tool 0).
  Control<CColourPickerButton>(kIdPaintColourButton)->Choose(0x00FF00);
  panel->OnKeyButtonClicked(keys::FindKeyButtonByName("Q")->control_id);
  EXPECT_EQ(Key("Q")->ColourFrameColour(), 0x00FF00u);
  EXPECT_EQ(Key("W")->ColourFrameColour(), 0x0000FFu);

  Click(kIdSwitchPicture);
  EXPECT_FALSE(Key("Q")->ColourFrameOn());
  EXPECT_FALSE(Key("B")->ColourFrameOn());
  Take();
  panel->OnKeyButtonClicked(keys::FindKeyButtonByName("W")->control_id);
  EXPECT_TRUE(Take().empty());
}

// Unplugged: what writes to the keyboard is disabled and says why, a click that would paint
// says it instead of painting, and the chosen paint and base colours survive the replug.
TEST_F(LightingPanelTest, UnpluggedPanelSaysWhyAndKeepsTheSwatches) {
  SetRecord([](uint8_t* r) { r[record::kEffect] = 20; });
  SwitchOn();
  Control<CColourPickerButton>(kIdPaintColourButton)->Choose(0x00FF00);
  Control<CColourPickerButton>(kIdBaseColourButton)->Choose(0x112233);
  model.SetPlugged(false);
  panel->OnKeyboardPresence(false);
  for (int id : {kIdEffectCombo, kIdPaintColourButton, kIdBaseColourButton, kIdReportRate[0],
                 kIdSwitchPicture}) {
    EXPECT_FALSE(Control(id)->isEnabled()) << id;
  }
  EXPECT_EQ(window->Button(kIdReportRate[0])->TooltipText(), "Unplugged.");
  panel->OnKeyButtonClicked(keys::FindKeyButtonByName("Q")->control_id);
  EXPECT_EQ(prompter.messages, std::vector<std::string>{"Unplugged."});
  EXPECT_NE(Key("Q")->ColourFrameColour(), 0x00FF00u);

  model.SetPlugged(true);
  panel->OnKeyboardPresence(true);
  panel->OnProfileReloaded();
  EXPECT_TRUE(Control(kIdEffectCombo)->isEnabled());
  EXPECT_EQ(window->Button(kIdReportRate[0])->TooltipText(), "");
  EXPECT_EQ(Control<CColourPickerButton>(kIdPaintColourButton)->Colour(), 0x00FF00u);
  EXPECT_EQ(Control<CColourPickerButton>(kIdBaseColourButton)->Colour(), 0x112233u);
  EXPECT_EQ(panel->lighting().painting().paint_colour, 0x00FF00u);
  // A reload without an unplug takes the keyboard's colours, as before.
  panel->OnProfileReloaded();
  EXPECT_NE(panel->lighting().painting().paint_colour, 0x00FF00u);
}

TEST_F(LightingPanelTest, TheDefaultModeShowsOnlyTheWorkingModeLabel) {
  SwitchOn();
  EXPECT_FALSE(Shown(kIdWorkingLabel));
  SetMemories([](vkbd::Memories& m) { m.device_block[link::kDeviceBlockActiveProfile] = 3; });
  panel->OnProfileReloaded();
  EXPECT_EQ(profile.load(), kDefaultModeProfile);
  EXPECT_TRUE(Shown(kIdWorkingLabel));
  const int lighting_area[] = {kIdSwitchPicture,   kIdSwitchLabel,           kIdEffectCombo,
                               kIdBrightnessLabel, kIdBrightnessSlider,      kIdSpeedSlider,
                               kIdDirectionFirst,  kIdBreathingColourButton, kIdMulticolourSwitch,
                               kIdUserModeCombo};
  for (int id : lighting_area) EXPECT_FALSE(Shown(id)) << id;
  for (int id : kIdReportRate) EXPECT_TRUE(Shown(id));
  // Nothing reaches the keyboard from the panel in the default mode.
  Take();
  Click(kIdReportRate[2]);
  panel->OnSliderMoved(kIdBrightnessSlider, 9);
  EXPECT_TRUE(Take().empty());
  // Back in a profile: the switch returns and the working-mode label goes.
  SetMemories([](vkbd::Memories& m) { m.device_block[link::kDeviceBlockActiveProfile] = 0; });
  profile = 0;
  panel->OnProfileReloaded();
  EXPECT_FALSE(Shown(kIdWorkingLabel));
  EXPECT_TRUE(Shown(kIdSwitchPicture));
}

TEST_F(LightingPanelTest, FourColourAndReportRateShowTheKeyboardsChoice) {
  SetRecord([](uint8_t* r) {
    r[record::kFourColour] = 7;  // out of range: shown as red
    r[record::kReportRate] = 7;  // more than 3: the fourth button
  });
  EXPECT_EQ(PictureOf(kIdFourColour[0]), "hongok");
  EXPECT_EQ(PictureOf(kIdFourColour[1]), "huang");
  EXPECT_EQ(PictureOf(kIdFourColour[3]), "lan");
  EXPECT_TRUE(window->Button(kIdReportRate[3])->IsSelected());
  EXPECT_FALSE(window->Button(kIdReportRate[0])->IsSelected());
  SetRecord([](uint8_t* r) { r[record::kFourColour] = 2; });
  EXPECT_EQ(PictureOf(kIdFourColour[0]), "hong");
  EXPECT_EQ(PictureOf(kIdFourColour[2]), "lvok");
}

// One line per request: "begin", "end", "settings <offset>: <bytes>", "colours <offset> x<length>".
std::vector<std::string> Lines(const std::vector<Wire>& wires) {
  std::vector<std::string> out;
  for (const Wire& w : wires) {
    if (w.command == link::kCmdBeginAccess) {
      out.push_back("begin");
    } else if (w.command == link::kCmdEndAccess) {
      out.push_back("end");
    } else if (w.command == link::kCmdWriteSettings) {
      std::string line = "settings " + std::to_string(w.offset) + ":";
      for (uint8_t b : w.data) {
        char hex[4];
        std::snprintf(hex, sizeof hex, " %02X", b);
        line += hex;
      }
      out.push_back(line);
    } else if (w.command == link::kCmdWriteKeyColours) {
      out.push_back("colours " + std::to_string(w.offset) + " x" + std::to_string(w.length));
    } else {
      out.push_back("command " + std::to_string(w.command));
    }
  }
  return out;
}

std::vector<std::string> Bracket(std::vector<std::string> inner) {
  inner.insert(inner.begin(), "begin");
  inner.push_back("end");
  return inner;
}

std::vector<std::string> SlotSend() {
  std::vector<std::string> lines = {"begin"};
  for (int i = 0; i < 8; ++i) lines.push_back("colours " + std::to_string(512 + 54 * i) + " x54");
  lines.push_back("end");
  return lines;
}

TEST_F(LightingPanelTest, EveryNotificationSendsItsLightingWrite) {
  // Profile 2 (p = 1): its record starts at 42. The fresh record: effect 1, brightness 4,
  // speed 1, multicolour on, colour red.
  struct Case {
    const char* name;
    int effect;  // selected first, with the panel on
    std::function<void()> act;
    std::vector<std::string> wire;
  };
  const uint32_t green = 0x00FF00;
  const int q = keys::FindKeyButtonByName("Q")->control_id;
  const int q_index = keys::FindKeyButtonByName("Q")->colour_index;
  const std::vector<Case> cases = {
      {"effect 9", 1, [&] { SelectEffect(9); }, Bracket({"settings 42: 09", "settings 46: 01"})},
      {"effect 3", 1, [&] { SelectEffect(3); }, Bracket({"settings 42: 03"})},
      {"brightness", 1, [&] { Control<CBitmapSlider>(kIdBrightnessSlider)->MoveTo(5); },
       Bracket({"settings 43: 05"})},
      {"brightness unchanged", 1, [&] { panel->OnSliderMoved(kIdBrightnessSlider, 4); }, {}},
      {"speed", 1, [&] { Control<CBitmapSlider>(kIdSpeedSlider)->MoveTo(0); },
       Bracket({"settings 44: 18"})},
      {"first direction", 1, [&] { Click(kIdDirectionFirst); }, Bracket({"settings 45: FF"})},
      {"second direction", 1, [&] { Click(kIdDirectionSecond); }, Bracket({"settings 45: 00"})},
      {"breathing colour", 1,
       [&] { Control<CColourPickerButton>(kIdBreathingColourButton)->Choose(green); },
       Bracket({"settings 46: 00", "settings 47: 00 FF 00"})},
      {"reactive colour, other", 7,
       [&] {
         prompter.colours.push_back(0x563412);
         Control<CColourPickerButton>(kIdReactiveColourButton)->ChooseOther();
       },
       Bracket({"settings 46: 00", "settings 47: 12 34 56"})},
      {"colour dialog cancelled",
       7,
       [&] { Control<CColourPickerButton>(kIdReactiveColourButton)->ChooseOther(); },
       {}},
      {"multicolour switch", 1, [&] { Click(kIdMulticolourSwitch); }, Bracket({"settings 46: 00"})},
      {"reactive random switch", 16, [&] { Click(kIdReactiveRandomSwitch); },
       Bracket({"settings 46: 00"})},
      {"four colour", 18, [&] { Click(kIdFourColour[2]); }, Bracket({"settings 50: 02"})},
      {"report rate", 1, [&] { Click(kIdReportRate[2]); }, Bracket({"settings 57: 02"})},
      {"paint colour",
       20,
       [&] { Control<CColourPickerButton>(kIdPaintColourButton)->Choose(green); },
       {}},
      {"tool", 20, [&] { Click(kIdTool[1]); }, {}},
      {"base colour", 20, [&] { Control<CColourPickerButton>(kIdBaseColourButton)->Choose(green); },
       [] {
         auto lines = SlotSend();
         for (const auto& l : Bracket({"settings 51: 00 FF 00"})) lines.push_back(l);
         return lines;
       }()},
      {"user mode", 20,
       [&] {
         auto* combo = Control<QComboBox>(kIdUserModeCombo);
         combo->setCurrentIndex(4);
         emit combo->activated(4);
       },
       SlotSend()},
      {"user mode name",
       20,
       [&] { QTest::keyClicks(Control<QComboBox>(kIdUserModeCombo)->lineEdit(), "x"); },
       {}},
      {"key painted", 20, [&] { panel->OnKeyButtonClicked(q); },
       Bracket({"colours " + std::to_string(512 + 3 * q_index) + " x3"})},
      {"key on another effect", 1, [&] { panel->OnKeyButtonClicked(q); }, {}},
      {"panel switch", 1, [&] { Click(kIdSwitchPicture); }, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetRecord([](uint8_t* r) {
      std::copy(kDefaultLightingRecord.begin(), kDefaultLightingRecord.end(), r);
    });
    SwitchOn();
    SelectEffect(c.effect);
    Take();
    c.act();
    EXPECT_EQ(Lines(Take()), c.wire);
  }
}

TEST_F(LightingPanelTest, ControlsShowTheirNewStateAndTheUserModeFileFollows) {
  SwitchOn();
  SelectEffect(1);
  Control<CColourPickerButton>(kIdBreathingColourButton)->Choose(0x00FF00);
  EXPECT_EQ(Control<CColourPickerButton>(kIdReactiveColourButton)->Colour(), 0x00FF00u);
  EXPECT_EQ(PictureOf(kIdMulticolourSwitch), "sjsup");
  EXPECT_EQ(PictureOf(kIdReactiveRandomSwitch), "sjsup");
  Click(kIdMulticolourSwitch);
  EXPECT_EQ(PictureOf(kIdMulticolourSwitch), "sjsdown");
  EXPECT_EQ(PictureOf(kIdReactiveRandomSwitch), "sjsdown");
  Click(kIdFourColour[3]);
  EXPECT_EQ(PictureOf(kIdFourColour[3]), "lanok");
  EXPECT_EQ(PictureOf(kIdFourColour[0]), "hong");
  Click(kIdReportRate[1]);
  EXPECT_TRUE(window->Button(kIdReportRate[1])->IsSelected());
  EXPECT_FALSE(window->Button(kIdReportRate[0])->IsSelected());

  SelectEffect(20);
  Click(kIdTool[1]);
  EXPECT_EQ(PictureOf(kIdTool[0]), "user1up");
  EXPECT_EQ(PictureOf(kIdTool[1]), "user2down");
  auto* modes = Control<QComboBox>(kIdUserModeCombo);
  ASSERT_EQ(modes->count(), 10);
  // Unnamed layouts (stored as "0") show their numbers; the file keeps "0".
  EXPECT_EQ(modes->itemText(0), "1");
  EXPECT_EQ(modes->itemText(9), "10");
  modes->lineEdit()->selectAll();
  QTest::keyClicks(modes->lineEdit(), "Red");
  EXPECT_EQ(modes->itemText(0), "Red");
  EXPECT_EQ(modes->lineEdit()->text(), "Red");
  const text::IniFile file(UserModeFile::PathFor(Prefix(), 1));
  EXPECT_EQ(file.GetString("MODENAME", "0", ""), "Red");
  EXPECT_EQ(file.GetString("Mode0", "tool", ""), "1");
  EXPECT_EQ(file.GetString("MODENAME", "1", "0"), "0");
}

TEST_F(LightingPanelTest, ThePreviewDrawsColourFramesOnTheKeys) {
  SwitchOn();
  SelectEffect(7);  // every key in the colour
  Control<CColourPickerButton>(kIdReactiveColourButton)->Choose(0x112233);
  window->TimerTick(kTimerPreview);
  for (ui::CPngButton* button : {Key("A"), Key("Esc"), window->Button(keys::kFnButtonId)}) {
    EXPECT_TRUE(button->ColourFrameOn());
    EXPECT_EQ(button->ColourFrameColour(), 0x112233u);
  }
  SelectEffect(10);  // no animation: faces
  window->TimerTick(kTimerPreview);
  EXPECT_FALSE(Key("A")->ColourFrameOn());
  // A wave moves from tick to tick.
  SelectEffect(1);
  Click(kIdMulticolourSwitch);
  window->TimerTick(kTimerPreview);
  const uint32_t before = Key("A")->ColourFrameColour();
  window->TimerTick(kTimerPreview);
  EXPECT_NE(Key("A")->ColourFrameColour(), before);
  // Off: ticks leave the faces alone.
  Click(kIdSwitchPicture);
  window->TimerTick(kTimerPreview);
  EXPECT_FALSE(Key("A")->ColourFrameOn());
}

TEST_F(LightingPanelTest, ThePreviewTimerRunsOnlyWhileThePanelIsOnAndShown) {
  window->show();
  EXPECT_FALSE(window->TimerRunning(kTimerPreview));
  SwitchOn();
  EXPECT_TRUE(window->TimerRunning(kTimerPreview));
  window->TimerTick(kTimerPreview);
  EXPECT_TRUE(window->TimerRunning(kTimerPreview));
  window->hide();
  EXPECT_FALSE(window->TimerRunning(kTimerPreview));
  window->show();
  EXPECT_TRUE(window->TimerRunning(kTimerPreview));
  Click(kIdSwitchPicture);
  EXPECT_FALSE(window->TimerRunning(kTimerPreview));
  window->hide();
}

TEST_F(LightingPanelTest, TheBusyPictureCyclesTenFrames) {
  EXPECT_FALSE(Shown(kIdProgressPicture));
  panel->ShowBusy(true);
  EXPECT_TRUE(Shown(kIdProgressPicture));
  EXPECT_TRUE(window->TimerRunning(kTimerProgress));
  EXPECT_EQ(PictureOf(kIdProgressPicture), "jdt1");
  std::vector<QString> frames;
  for (int i = 0; i < 10; ++i) {
    window->TimerTick(kTimerProgress);
    frames.push_back(PictureOf(kIdProgressPicture));
  }
  EXPECT_EQ(frames.front(), "jdt2");
  EXPECT_EQ(frames[8], "jdt10");
  EXPECT_EQ(frames.back(), "jdt1");
  panel->ShowBusy(false);
  EXPECT_FALSE(Shown(kIdProgressPicture));
  EXPECT_FALSE(window->TimerRunning(kTimerProgress));
}

TEST_F(LightingPanelTest, TheKeyboardsLightingChangeIsReadQuickly) {
  SetMemories([](vkbd::Memories& m) { m.settings[42 + record::kBrightness] = 11; });
  window->StartTimer(kTimerLightingChanged, 0);
  window->TimerTick(kTimerLightingChanged);
  EXPECT_FALSE(window->TimerRunning(kTimerLightingChanged));
  EXPECT_EQ(Control<CBitmapSlider>(kIdBrightnessSlider)->Position(), 11);
  // The quick read: device block and the three records, no per-key colours.
  std::vector<uint8_t> expected = {link::kCmdReadDeviceBlock, link::kCmdBeginAccess,
                                   link::kCmdReadSettings,    link::kCmdReadSettings,
                                   link::kCmdReadSettings,    link::kCmdEndAccess};
  EXPECT_EQ(Commands(Take()), expected);
}

TEST_F(LightingPanelTest, AProfileSwitchTurnsThePanelOff) {
  SwitchOn();
  refreshes = 0;
  profile = 2;
  panel->OnProfileSwitched();
  EXPECT_FALSE(panel->PerKeySwitchOn());
  EXPECT_EQ(refreshes, 1);
  EXPECT_FALSE(Shown(kIdEffectCombo));
  // The keyboard's own switch: a quick read, which sends nothing to the keyboard.
  SwitchOn();
  Take();
  panel->OnKeyboardProfileSwitched();
  EXPECT_FALSE(panel->PerKeySwitchOn());
  for (const Wire& w : Take()) {
    EXPECT_NE(w.command, link::kCmdWriteKeyColours);
    EXPECT_NE(w.command, link::kCmdWriteSettings);
  }
}

}  // namespace
}  // namespace tessaron::lighting::testing
