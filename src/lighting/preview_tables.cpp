#include "lighting/preview_tables.h"

#include <sstream>
#include <string>

namespace tessaron::lighting::preview {

namespace {

// Key names are those of the key buttons; "-" is an empty grid cell.
constexpr const char* kGridText[kGridRows] = {
    "- - Esc F1 F2 F3 F4 - F5 F6 F7 F8 F9 F10 F11 F12 PrintScreen ScrollLock Pause - - - -",
    "- Grave 1 2 3 4 5 6 7 8 9 0 Minus Equals Backspace Backspace Insert Home PageUp NumLock "
    "NumSlash NumStar NumMinus",
    "- Tab Q W E R T Y U I O P LeftBracket RightBracket Backslash Backslash Delete End PageDown "
    "Num7 Num8 Num9 -",
    "- CapsLock A S D F G H J K L Semicolon Quote Enter - - - - - Num4 Num5 Num6 NumPlus",
    "- LeftShift Z X C V B N M Comma Period Slash - - RightShift RightShift - Up - Num1 Num2 Num3 "
    "NumEnter",
    "LeftCtrl LeftWin LeftAlt - - - Space - - RightAlt RightWin Fn App - RightCtrl RightCtrl Left "
    "Down Right Num0 Num0 NumPeriod -",
};

constexpr const char* kKeyOrderText =
    "Pause ScrollLock PrintScreen F12 F11 F10 F9 F8 F7 F6 F5 F4 F3 F2 F1 Esc Grave Tab CapsLock "
    "LeftShift LeftCtrl LeftWin LeftAlt Space RightAlt Fn App RightCtrl Left Down Right Num0 "
    "NumPeriod NumEnter NumPlus NumMinus NumStar NumSlash NumLock PageUp Home Insert Backspace "
    "Equals Minus 0 9 8 7 6 5 4 3 2 1 Q A Z X C V B N M Comma Period Slash RightShift Up Num1 Num2 "
    "Num3 Num6 Num9 Num8 Num7 PageDown End Delete Backslash RightBracket LeftBracket P O I U Y T R "
    "E W S D F G H J K L Semicolon Quote Enter Num4 Num5 RightWin";

constexpr const char* kRingText[kRings] = {
    "O",
    "9 I K L P 0",
    "F8 8 U J M Comma Period Semicolon LeftBracket Minus",
    "F7 7 Y H N RightAlt RightWin Slash Quote RightBracket Equals F9",
    "F6 6 T G B Fn RightShift Enter Backslash Backspace F10 F11",
    "F5 5 R F V Space App RightCtrl Delete Insert F12",
    "F4 4 E D C Left Up End Home PrintScreen",
    "F3 3 W S X Down Right PageDown PageUp Pause ScrollLock",
    "F2 2 Q A Z LeftAlt Num1 Num4 Num7 NumLock",
    "F1 1 Tab CapsLock LeftShift LeftWin Num0 Num2 Num5 Num8 NumSlash",
    "Esc Grave LeftCtrl NumPeriod Num3 Num6 Num9 NumStar",
    "NumEnter NumPlus NumMinus",
};

constexpr const char* kSparkleText =
    "R RightAlt Enter Z Grave Num1 NumMinus NumPlus NumStar 4 Delete CapsLock F3 Slash K F6 "
    "NumEnter Insert Q 3 7 H End Num2 F5 Space PageUp F12 Num4 Tab Period LeftAlt Num0 F11 U "
    "PageDown Esc V 1 LeftWin O G F9 B 6 LeftCtrl F10 F1 Up L Num3 RightCtrl LeftBracket "
    "ScrollLock Pause T 9 Num7 NumSlash Num9 NumPeriod Backslash F7 Down Num6 A Minus Semicolon F2 "
    "8 Backspace F S RightBracket Y E Equals Left X C NumLock 2 PrintScreen N Comma W J Num8 D "
    "Home Fn App F8 Right 5 I 0 RightShift LeftShift Num5 Quote P F4 M RightWin";

constexpr const char* kSweepText[] = {
    "Esc NumEnter",
    "F1 NumPeriod",
    "F2 Num0",
    "F3 Right Grave NumEnter",
    "F4 Down 1 Num3",
    "F5 Left 2 Num2",
    "F6 RightCtrl 3 Num1 Tab NumPlus",
    "F7 App 4 Up Q Num6",
    "F8 Fn 5 RightShift W Num5",
    "F9 RightAlt RightWin 6 Slash E Num4",
    "Equals Comma 7 Period R",
    "RightBracket K 8 Comma T",
    "Quote I 9 K Y Enter",
    "Slash 9 0 I U Quote",
    "Period 0 P 9 I Semicolon",
    "Comma Minus L 0 O L",
    "K Equals K P P K",
    "I RightBracket I L LeftBracket",
    "9 Quote",
    "0 Slash",
};

constexpr const char* kPairText =
    "9 Slash 0 Period Minus Comma Equals K RightBracket I Quote 9 Slash 0 Period Minus Comma "
    "Equals K RightBracket I Quote O Semicolon P L LeftBracket O Semicolon P L LeftBracket";

std::vector<uint8_t> Keys(const char* text) {
  std::vector<uint8_t> out;
  std::istringstream words(text);
  std::string word;
  while (words >> word) {
    out.push_back(word == "-" ? kNoKey : static_cast<uint8_t>(PreviewKeyIndex(word)));
  }
  return out;
}

template <size_t N>
std::array<uint8_t, N> KeyArray(const char* text) {
  std::array<uint8_t, N> out;
  out.fill(kNoKey);
  const std::vector<uint8_t> keys = Keys(text);
  for (size_t i = 0; i < N && i < keys.size(); ++i) out[i] = keys[i];
  return out;
}

Tables Build() {
  Tables t{};
  for (int r = 0; r < kGridRows; ++r)
    t.grid[static_cast<size_t>(r)] = KeyArray<kGridColumns>(kGridText[r]);
  t.key_order = KeyArray<kPreviewKeys>(kKeyOrderText);
  t.sparkle = KeyArray<kPreviewKeys>(kSparkleText);
  t.ring_of.fill(0);
  for (int r = 0; r < kRings; ++r) {
    for (uint8_t k : Keys(kRingText[r])) {
      if (k < t.ring_of.size()) t.ring_of[k] = static_cast<uint8_t>(r + 1);
    }
  }
  for (const char* row : kSweepText) t.sweep.push_back(Keys(row));
  const std::vector<uint8_t> pairs = Keys(kPairText);
  for (size_t i = 0; i < t.pairs.size(); ++i) t.pairs[i] = {pairs[2 * i], pairs[2 * i + 1]};
  t.key_l = static_cast<uint8_t>(PreviewKeyIndex("L"));
  t.key_left_ctrl = static_cast<uint8_t>(PreviewKeyIndex("LeftCtrl"));
  return t;
}

constexpr std::array<uint8_t, 32> kRising = {1,   3,   5,   7,   10,  14,  18,  22,  26,  32,  38,
                                             44,  50,  57,  65,  73,  81,  89,  99,  109, 119, 129,
                                             140, 152, 164, 176, 188, 200, 213, 227, 241, 255};
constexpr std::array<uint8_t, 32> kFalling = {248, 234, 220, 206, 194, 182, 170, 158, 146, 134, 124,
                                              114, 104, 94,  85,  77,  69,  61,  53,  47,  41,  35,
                                              29,  24,  20,  16,  12,  8,   6,   4,   2,   0};
constexpr std::array<uint8_t, 48> kBreathingRise = {
    22,  24,  27,  30,  33,  36,  39,  42,  45,  49,  53,  57,  61,  65,  69,  73,
    77,  81,  85,  89,  94,  99,  104, 109, 114, 119, 124, 129, 134, 140, 146, 152,
    158, 164, 170, 176, 182, 188, 194, 200, 206, 213, 220, 227, 234, 241, 248, 255};

constexpr std::array<Colour, kWheelSize> kWheel = [] {
  std::array<Colour, kWheelSize> w{};
  for (size_t i = 0; i < 32; ++i) {
    const uint8_t r = kRising[i], f = kFalling[i];
    w[i] = MakeColour(255, r, 0);
    w[32 + i] = MakeColour(f, 255, 0);
    w[64 + i] = MakeColour(0, 255, r);
    w[96 + i] = MakeColour(0, f, 255);
    w[128 + i] = MakeColour(r, 0, 255);
    w[160 + i] = MakeColour(255, 0, f);
  }
  return w;
}();

constexpr std::array<uint8_t, 96> kBreathing = [] {
  std::array<uint8_t, 96> b{};
  for (size_t i = 0; i < 48; ++i) {
    b[i] = kBreathingRise[i];
    b[95 - i] = kBreathingRise[i];
  }
  return b;
}();

constexpr std::array<uint8_t, 128> kFlash = [] {
  constexpr uint8_t head[] = {0,  4,   8,   14,  22,  33,  45,  61, 77,
                              94, 114, 134, 158, 182, 206, 234, 255};
  constexpr uint8_t tail[] = {20, 18, 16, 14, 12, 10, 9, 8, 7, 6, 5, 4, 3, 2, 2, 1};
  std::array<uint8_t, 128> f{};
  size_t n = 0;
  for (uint8_t v : head) f[n++] = v;
  for (size_t i = 47; i-- > 0;) f[n++] = kBreathingRise[i];  // 248 down to 22
  for (uint8_t v : tail) f[n++] = v;
  return f;  // zeros to the end
}();

constexpr std::array<uint8_t, 128> kSlow = [] {
  constexpr uint8_t head[] = {3, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 16, 18, 20};
  std::array<uint8_t, 128> s{};
  for (size_t i = 0; i < 16; ++i) s[i] = head[i];
  for (size_t i = 0; i < 48; ++i) s[16 + i] = kBreathingRise[i];
  for (size_t i = 0; i < 64; ++i) s[127 - i] = s[i];
  return s;
}();

}  // namespace

int PreviewKeyIndex(std::string_view name) {
  if (name == "Fn") return keys::kFnColourIndex;
  const keys::KeyButton* button = keys::FindKeyButtonByName(std::string(name));
  return button != nullptr ? button->colour_index : -1;
}

const Tables& PreviewTables() {
  static const Tables tables = Build();
  return tables;
}

const std::array<Colour, kWheelSize>& Wheel() { return kWheel; }
const std::array<uint8_t, 96>& BreathingRamp() { return kBreathing; }
const std::array<uint8_t, 128>& FlashRamp() { return kFlash; }
const std::array<uint8_t, 128>& SlowBreathing() { return kSlow; }

}  // namespace tessaron::lighting::preview
