#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "keys/key_buttons.h"
#include "text/ini_file.h"
#include "text/skin_layout.h"

namespace tessaron::text {
namespace {

std::filesystem::path Skins() { return std::filesystem::path(TESSARON_TEST_PROGRAM_DIR) / "Skins"; }

// Every key must be present and switched on: a forgotten key would silently shrink its control
// to one disabled pixel.
void ExpectPlaced(const IniFile& ini, const std::vector<std::string>& keys) {
  for (const std::string& key : keys) {
    EXPECT_TRUE(ini.Has(kButtonInfoSection, key)) << ini.path() << " " << key;
    const SkinRect r = ReadSkinRect(ini, key);
    EXPECT_FALSE(r.SwitchedOff()) << key;
    EXPECT_GT(r.width, 1) << key;
    EXPECT_GT(r.height, 1) << key;
  }
}

TEST(DefaultSkinTest, MainWindowPlacesEveryControl) {
  IniFile main_ini(Skins() / "Main.ini");
  // clang-format off
  std::vector<std::string> keys = {
      "CONTROL_OK", "CONTROL_CANCEL", "CONTROL2_APPLY", "CONTROL_HELP", "CONTROL_CLOSE", "CONTROL_MINIMIZE",
      "CONTROL_MENU", "FUNC_PROFILES", "FUNC_MACRO", "FUNC_PROFILE1", "FUNC_PROFILE2", "FUNC_PROFILE3",
      "FUNC_DEFAULT", "FUNC_SWITCH", "FUNC_REPORT1", "FUNC_REPORT2", "FUNC_REPORT3", "FUNC_REPORT4",
      "LOCK_CAPS", "LOCK_NUM", "LOCK_SCROLL", "LOCK_AB", "FLIP_0", "FLIP_1", "FLIP_2", "OSTREL_LINK",
      "OSTREL_VER", "KEY_FN", "CONTROL_UsbStatic", "CONTROL_Profiles", "CONTROL_Lighting", "CONTROL_Working",
      "CONTROL_DengStaPic", "CONTROL_DengStatic", "CONTROL_XGcombox", "CONTROL_LightStatic",
      "CONTROL_LightSlider", "CONTROL_SpeedStatic", "CONTROL_SpeedSlider", "CONTROL_FYYSStatic",
      "CONTROL_FYYSButton", "CONTROL_FYSJSStaPic", "CONTROL_FYSJSStatic", "CONTROL_HXysStatic",
      "CONTROL_HXysButton", "CONTROL_HXsjsStaPic", "CONTROL_HXsjsStatic", "CONTROL_HONGPIC",
      "CONTROL_HUANGPIC", "CONTROL_LVPIC", "CONTROL_LANPIC", "CONTROL_USERysStatic", "CONTROL_USERysButton",
      "CONTROL_USERjsStatic", "CONTROL_USERjsButton", "CONTROL_USERgjStatic", "CONTROL_USERgjStaPic1",
      "CONTROL_USERgjStaPic2", "CONTROL_umCombo", "CONTROL_JDTStatic"};
  // clang-format on
  for (const char* suffix : {"", "2", "3"}) {
    for (const char* key : {"CONTROL_BLFXStatic", "CONTROL_BLFXLStaPic", "CONTROL_BLFXRStaPic"}) {
      keys.push_back(std::string(key) + suffix);
    }
  }
  for (int d = 1; d <= 6; ++d) keys.push_back("FUNC_D" + std::to_string(d));
  for (int g = 0; g < keys::kGButtonCount; ++g) keys.push_back(keys::GButtonSkinKey(g));
  for (const keys::KeyButton& button : keys::KeyButtons())
    keys.push_back(keys::KeyButtonSkinKey(button));
  ExpectPlaced(main_ini, keys);

  const SkinScreen screen = ReadSkinScreen(main_ini);
  EXPECT_TRUE(std::filesystem::exists(Skins() / screen.background));
  EXPECT_TRUE(std::filesystem::exists(Skins() / screen.mask));
  EXPECT_EQ(screen.link,
            "");  // the logo opens the installed guide, not an address that is not there
  for (const char* label : {"Usb", "Lighting", "Working", "Profiles", "Deng", "Light", "FX",
                            "Speed", "Color", "JColor", "DC", "Tool"}) {
    EXPECT_NE(LabelText(main_ini, SkinLabelSet::kControlName, label), "") << label;
    EXPECT_NE(LabelText(main_ini, SkinLabelSet::kControlName1, label), "") << label;
  }
}

TEST(DefaultSkinTest, KeyButtonsDoNotOverlap) {
  // Faces are cut from shared pictures: two overlapping buttons would show each other's faces.
  IniFile main_ini(Skins() / "Main.ini");
  std::vector<std::pair<std::string, SkinRect>> rects;
  for (const keys::KeyButton& button : keys::KeyButtons()) {
    rects.emplace_back(keys::KeyButtonSkinKey(button),
                       ReadSkinRect(main_ini, keys::KeyButtonSkinKey(button)));
  }
  for (int g = 0; g < keys::kGButtonCount; ++g) {
    rects.emplace_back(keys::GButtonSkinKey(g), ReadSkinRect(main_ini, keys::GButtonSkinKey(g)));
  }
  rects.emplace_back("KEY_FN", ReadSkinRect(main_ini, "KEY_FN"));
  for (size_t i = 0; i < rects.size(); ++i) {
    for (size_t j = i + 1; j < rects.size(); ++j) {
      const SkinRect& a = rects[i].second;
      const SkinRect& b = rects[j].second;
      const bool apart = a.x + a.width <= b.x || b.x + b.width <= a.x || a.y + a.height <= b.y ||
                         b.y + b.height <= a.y;
      EXPECT_TRUE(apart) << rects[i].first << " overlaps " << rects[j].first;
    }
  }
}

TEST(DefaultSkinTest, DialogsAndPicturesAreThere) {
  struct Dialog {
    const char* file;
    std::vector<std::string> keys;
    // clang-format off
  } dialogs[] = {
      {"Profile.ini", {"CONTROL_OK", "CONTROL_CANCEL", "CONTROL2_APPLY", "FUNC_LOAD", "FUNC_DELETE",
                       "PROGRAM_LIST"}},
      {"Composite.ini",
       {"CONTROL_OK", "CONTROL_CANCEL", "CONTROL_CLOSE", "CONTROL_CLEAR", "CONTROL_MASK", "CONTROL_TITLE",
        "CONTROL_OSK", "CONTROL_KEY", "CONTROL_MACRO", "CONTROL_MEDIA", "CONTROL_FUNCTION", "KEY_SETTING",
        "FUNCTION_KEY_SETTING_TISHI", "FUNC_KEY_INPUT", "FUNC_MEDIA_SELECT", "FUNC_FUNCTION_SELECT",
        "FUNC_MACRO_LIST", "FUNC_MACRO_LIST2", "FUNC_MACRO_ADD", "FUNC_MACRO_DELETE", "FUNC_MACRO_DELETE2",
        "FUNC_MACRO_CLEAR", "FUNC_MACRO_RECORD", "FUNC_MACRO_UP_TOP", "FUNC_MACRO_UP", "FUNC_MACRO_DOWN",
        "FUNC_MACRO_DOWN_BOTTOM", "FUNC_MACRO_RECORD_DELAY", "FUNC_MACRO_RECORD_DELAY2", "FUNC_MACRO_CYCLES",
        "FUNC_MACRO_CYCLES_PROMPT"}},
      {"UpdateDlg.ini", {"CONTROL_UPStatic", "CONTROL_UPCombox", "CONTROL_CUPButton", "CONTROL_UPButton",
                         "CONTROL_OPENButton", "CONTROL_BACKUPButton"}},
  };
  // clang-format on
  for (const Dialog& dialog : dialogs) {
    IniFile ini(Skins() / dialog.file);
    ExpectPlaced(ini, dialog.keys);
    const SkinScreen screen = ReadSkinScreen(ini);
    EXPECT_TRUE(std::filesystem::exists(Skins() / screen.background)) << dialog.file;
    EXPECT_TRUE(std::filesystem::exists(Skins() / screen.mask)) << dialog.file;
  }

  std::vector<std::string> pictures = {
      "main_normal.jpg",    "main_over.jpg",        "main_down.jpg",      "main_disable.jpg",
      "main_color0.jpg",    "main_color1.jpg",      "Profile_normal.jpg", "Profile_over.jpg",
      "Profile_down.jpg",   "update_normal.jpg",    "update_over.jpg",    "macro_disable.jpg",
      "macro2_disable.jpg", "icon128.png",          "icon141.png",        "icon142.png",
      "language.ini",       "UserDengColor_3.userd"};
  for (const char* page : {"key", "macro", "macro2", "media", "function"}) {
    for (const char* state : {"_normal.jpg", "_over.jpg", "_down.jpg"})
      pictures.push_back(std::string(page) + state);
  }
  for (const char* name :
       {"dengup", "dengdown", "leftup",   "leftdown", "rightup",    "rightdown", "upup",
        "updown", "downup",   "downdown", "kuosan",   "kuosandown", "julong",    "julongdown",
        "hong",   "hongok",   "huang",    "huangok",  "lv",         "lvok",      "lan",
        "lanok",  "sjsup",    "sjsdown",  "user1up",  "user1down",  "user2up",   "user2down"}) {
    pictures.push_back(std::string(name) + ".bmp");
  }
  for (int i = 1; i <= 10; ++i) pictures.push_back("jdt" + std::to_string(i) + ".bmp");
  for (int i = 0; i <= 51; ++i) {
    if (i != 26) pictures.push_back(std::to_string(i) + ".bmp");
  }
  for (const std::string& picture : pictures) {
    EXPECT_TRUE(std::filesystem::exists(Skins() / picture)) << picture;
  }
}

TEST(DefaultSkinTest, FactoryUserModesCoverEveryKey) {
  IniFile modes(Skins() / "UserDengColor_3.userd");
  EXPECT_EQ(modes.GetInt("PRESENTMODE", "mode", -1), 0);
  for (int m = 0; m < 10; ++m) {
    const std::string section = "Mode" + std::to_string(m);
    EXPECT_NE(modes.GetString("MODENAME", std::to_string(m), ""), "") << m;
    EXPECT_TRUE(modes.Has(section, "tool")) << section;
    EXPECT_TRUE(modes.Has(section, "jcolor")) << section;
    EXPECT_TRUE(modes.Has(section, "color")) << section;
    for (const keys::KeyButton& button : keys::KeyButtons()) {
      EXPECT_TRUE(modes.Has(section, std::to_string(button.colour_index)))
          << section << " " << button.name;
    }
    EXPECT_TRUE(modes.Has(section, std::to_string(keys::kFnColourIndex))) << section;
  }
}

}  // namespace
}  // namespace tessaron::text
