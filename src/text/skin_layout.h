#pragma once

#include "text/skin_label_set.h"

#include <string>
#include <string_view>

#include "text/ini_file.h"
#include "text/language.h"

namespace tessaron::text {

// Section of the control rectangles in every layout file.
inline constexpr std::string_view kButtonInfoSection = "BUTTONINFO";
inline constexpr std::string_view kScreenSection = "SCREEN";
// What a missing key reads as: one pixel at (1, 1), which switches the control off.
inline constexpr std::string_view kDefaultSkinRect = "1,1,1,1,x";

// A control rectangle in client pixels; for image buttons also the face origin in the state
// pictures.
struct SkinRect {
  int x = 1;
  int y = 1;
  int width = 1;
  int height = 1;

  // A skin switches a control off by placing it at (1, 1).
  bool SwitchedOff() const { return x == 1 && y == 1; }
  bool operator==(const SkinRect&) const = default;
};

// Most controls are disabled when placed at (1, 1); the lighting panel's labels and pictures and
// the direction buttons are only moved and sized.
enum class DisableRule { kDisableAtOneOne, kNeverDisable };

struct SkinPlacement {
  SkinRect rect;
  bool enabled = true;
};

// Reads "%d,%d,%d,%d" the way a scanf would: numbers after the first one that fails to parse keep
// the value 0.
SkinRect ParseSkinRect(std::string_view text);

// The rectangle of `key` in `section` (default "1,1,1,1,x").
SkinRect ReadSkinRect(const IniFile& layout, std::string_view key,
                      std::string_view section = kButtonInfoSection);

// The rectangle plus whether the control stays enabled under `rule`.
SkinPlacement ResolvePlacement(const IniFile& layout, std::string_view key,
                               DisableRule rule = DisableRule::kDisableAtOneOne,
                               std::string_view section = kButtonInfoSection);

// The window's pictures and link, as named by section SCREEN. Empty values count as absent: a
// missing Mask falls back to Main; a missing Link stays empty (the caller has its default).
struct SkinScreen {
  std::string background;
  std::string mask;
  std::string link;
};
SkinScreen ReadSkinScreen(const IniFile& layout);

// The label text of `key` (Usb, Lighting, Working, Profiles, Deng, Light, FX, Speed, Color,
// JColor, DC, Tool) in the set chosen by language.ini (Language::LabelSet); "" when the set is
// kNone or the key is missing.
std::string LabelText(const IniFile& main_layout, SkinLabelSet set, std::string_view key);

}  // namespace tessaron::text
