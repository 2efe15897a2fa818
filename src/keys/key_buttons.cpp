#include "keys/key_buttons.h"

#include <cstdio>

namespace tessaron::keys {

namespace {

// Button order 0..103: A-Z, the digits, the main-block specials, F1-F12, the navigation block,
// the modifiers, the numeric pad.
constexpr std::array<KeyButton, kKeyButtonCount> kButtons = {{
    {0, 1058, 0x01E, 64, "A"},
    {1, 1075, 0x030, 90, "B"},
    {2, 1073, 0x02E, 88, "C"},
    {3, 1060, 0x020, 66, "D"},
    {4, 1046, 0x012, 45, "E"},
    {5, 1061, 0x021, 67, "F"},
    {6, 1062, 0x022, 68, "G"},
    {7, 1063, 0x023, 69, "H"},
    {8, 1051, 0x017, 50, "I"},
    {9, 1064, 0x024, 70, "J"},
    {10, 1065, 0x025, 71, "K"},
    {11, 1066, 0x026, 72, "L"},
    {12, 1077, 0x032, 92, "M"},
    {13, 1076, 0x031, 91, "N"},
    {14, 1052, 0x018, 51, "O"},
    {15, 1053, 0x019, 52, "P"},
    {16, 1044, 0x010, 43, "Q"},
    {17, 1047, 0x013, 46, "R"},
    {18, 1059, 0x01F, 65, "S"},
    {19, 1048, 0x014, 47, "T"},
    {20, 1050, 0x016, 49, "U"},
    {21, 1074, 0x02F, 89, "V"},
    {22, 1045, 0x011, 44, "W"},
    {23, 1072, 0x02D, 87, "X"},
    {24, 1049, 0x015, 48, "Y"},
    {25, 1071, 0x02C, 86, "Z"},
    {26, 1030, 0x002, 22, "1"},
    {27, 1031, 0x003, 23, "2"},
    {28, 1032, 0x004, 24, "3"},
    {29, 1033, 0x005, 25, "4"},
    {30, 1034, 0x006, 26, "5"},
    {31, 1035, 0x007, 27, "6"},
    {32, 1036, 0x008, 28, "7"},
    {33, 1037, 0x009, 29, "8"},
    {34, 1038, 0x00A, 30, "9"},
    {35, 1039, 0x00B, 31, "0"},
    {36, 1070, 0x01C, 76, "Enter"},
    {37, 1022, 0x001, 0, "Esc"},
    {38, 1043, 0x00E, 34, "Backspace"},
    {39, 1056, 0x00F, 42, "Tab"},
    {40, 1090, 0x039, 108, "Space"},
    {41, 1040, 0x00C, 32, "Minus"},
    {42, 1041, 0x00D, 33, "Equals"},
    {43, 1054, 0x01A, 53, "LeftBracket"},
    {44, 1055, 0x01B, 54, "RightBracket"},
    {45, 1042, 0x02B, 55, "Backslash"},
    {46, 1067, 0x027, 73, "Semicolon"},
    {47, 1068, 0x028, 74, "Quote"},
    {48, 1029, 0x029, 21, "Grave"},
    {49, 1078, 0x033, 93, "Comma"},
    {50, 1079, 0x034, 94, "Period"},
    {51, 1080, 0x035, 95, "Slash"},
    {52, 1010, 0x03B, 1, "F1"},
    {53, 1011, 0x03C, 2, "F2"},
    {54, 1012, 0x03D, 3, "F3"},
    {55, 1013, 0x03E, 4, "F4"},
    {56, 1014, 0x03F, 5, "F5"},
    {57, 1015, 0x040, 6, "F6"},
    {58, 1023, 0x041, 7, "F7"},
    {59, 1024, 0x042, 8, "F8"},
    {60, 1025, 0x043, 9, "F9"},
    {61, 1026, 0x044, 10, "F10"},
    {62, 1027, 0x057, 11, "F11"},
    {63, 1028, 0x058, 12, "F12"},
    {64, 1091, 0x137, 14, "PrintScreen"},
    {65, 1093, 0x045, 16, "Pause"},
    {66, 1094, 0x152, 35, "Insert"},
    {67, 1097, 0x153, 56, "Delete"},
    {68, 1095, 0x147, 36, "Home"},
    {69, 1098, 0x14F, 57, "End"},
    {70, 1096, 0x149, 37, "PageUp"},
    {71, 1099, 0x151, 58, "PageDown"},
    {72, 1103, 0x148, 99, "Up"},
    {73, 1101, 0x150, 120, "Down"},
    {74, 1100, 0x14B, 119, "Left"},
    {75, 1102, 0x14D, 121, "Right"},
    {76, 1092, 0x046, 15, "ScrollLock"},
    {77, 1069, 0x03A, 63, "CapsLock"},
    {78, 1088, 0x15D, 111, "App"},
    {79, 1083, 0x01D, 105, "LeftCtrl"},
    {80, 1089, 0x11D, 113, "RightCtrl"},
    {81, 1082, 0x02A, 84, "LeftShift"},
    {82, 1081, 0x036, 97, "RightShift"},
    {83, 1085, 0x038, 107, "LeftAlt"},
    {84, 1086, 0x138, 109, "RightAlt"},
    {85, 1084, 0x15B, 106, "LeftWin"},
    {86, 1087, 0x15C, 112, "RightWin"},
    {87, 1115, 0x04F, 101, "Num1"},
    {88, 1116, 0x050, 102, "Num2"},
    {89, 1117, 0x051, 103, "Num3"},
    {90, 1112, 0x04B, 80, "Num4"},
    {91, 1113, 0x04C, 81, "Num5"},
    {92, 1114, 0x04D, 82, "Num6"},
    {93, 1108, 0x047, 59, "Num7"},
    {94, 1109, 0x048, 60, "Num8"},
    {95, 1110, 0x049, 61, "Num9"},
    {96, 1120, 0x052, 123, "Num0"},
    {97, 1104, 0x145, 38, "NumLock"},
    {98, 1118, 0x11C, 104, "NumEnter"},
    {99, 1119, 0x053, 124, "NumPeriod"},
    {100, 1105, 0x135, 39, "NumSlash"},
    {101, 1106, 0x037, 40, "NumStar"},
    {102, 1107, 0x04A, 41, "NumMinus"},
    {103, 1111, 0x04E, 62, "NumPlus"},
}};

uint8_t KeyIndexOf(uint16_t code) {
  return static_cast<uint8_t>(code < 0x100 ? code : (code - 0x80) & 0xFF);
}

}  // namespace

const std::array<KeyButton, kKeyButtonCount>& KeyButtons() { return kButtons; }

const KeyButton* FindKeyButtonById(int control_id) {
  for (const KeyButton& b : kButtons) {
    if (b.control_id == control_id) return &b;
  }
  return nullptr;
}

const KeyButton* FindKeyButtonByCode(uint16_t key_code) {
  for (const KeyButton& b : kButtons) {
    if (b.key_code == key_code) return &b;
  }
  return nullptr;
}

const KeyButton* FindKeyButtonByName(const std::string& name) {
  for (const KeyButton& b : kButtons) {
    if (name == b.name) return &b;
  }
  return nullptr;
}

int GButtonNumber(int control_id) {
  for (int g = 0; g < kGButtonCount; ++g) {
    if (kGButtonIds[static_cast<size_t>(g)] == control_id) return g;
  }
  return -1;
}

std::string KeyButtonSkinKey(const KeyButton& button) {
  char key[16];
  std::snprintf(key, sizeof key, "KEY_%03X", KeyIndexOf(button.key_code));
  return key;
}

std::string GButtonSkinKey(int g) { return "FUNC_G" + std::to_string(g + 1); }

}  // namespace tessaron::keys
