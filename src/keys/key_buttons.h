#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace tessaron::keys {

// One key button of the keyboard view: its place in button order, its control id, the key it
// stands for, and the colour index by which the per-key colour table addresses it.
struct KeyButton {
  int position;
  int control_id;
  uint16_t key_code;
  uint8_t colour_index;
  const char* name;  // a stable English identifier, for tables and tests (not shown to users)
};

inline constexpr int kKeyButtonCount = 104;
inline constexpr int kGButtonCount = 9;
// G1..G9; G6..G9 start disabled.
inline constexpr std::array<int, kGButtonCount> kGButtonIds = {1000, 1001, 1002, 1003, 1004,
                                                               1140, 1141, 1142, 1143};
// D1..D6 take part in the keyboard page only; they edit no entry.
inline constexpr std::array<int, 6> kDButtonIds = {1016, 1017, 1018, 1019, 1020, 1021};
inline constexpr int kFnButtonId = 1174;
inline constexpr uint8_t kFnColourIndex = 110;
inline constexpr uint8_t kGColourIndex = 125;  // all nine G buttons share it
inline constexpr int kColourIndexCount = 126;  // 0..125

const std::array<KeyButton, kKeyButtonCount>& KeyButtons();
// nullptr when no key button has the id / code / name.
const KeyButton* FindKeyButtonById(int control_id);
const KeyButton* FindKeyButtonByCode(uint16_t key_code);
const KeyButton* FindKeyButtonByName(const std::string& name);
// G number 0..8 of a G button id, or -1.
int GButtonNumber(int control_id);

// The skin key of a key button: "KEY_%03X" with its key index; of G button g (0..8): "FUNC_G%d"
// with g + 1.
std::string KeyButtonSkinKey(const KeyButton& button);
std::string GButtonSkinKey(int g);

}  // namespace tessaron::keys
