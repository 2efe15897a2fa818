#include "keys/key_buttons.h"

#include <gtest/gtest.h>

#include <set>

namespace tessaron::keys {
namespace {

TEST(KeyButtons, IdsCodesAndColourIndicesAreUnique) {
  std::set<int> ids, codes, colours;
  for (const KeyButton& b : KeyButtons()) {
    ids.insert(b.control_id);
    codes.insert(b.key_code);
    colours.insert(b.colour_index);
    EXPECT_LT(b.colour_index, kGColourIndex);
    EXPECT_NE(b.colour_index, kFnColourIndex);
  }
  EXPECT_EQ(ids.size(), 104u);
  EXPECT_EQ(codes.size(), 104u);
  EXPECT_EQ(colours.size(), 104u);
}

TEST(KeyButtons, LookupsAndSkinKeys) {
  const KeyButton* print = FindKeyButtonById(1091);
  ASSERT_NE(print, nullptr);
  EXPECT_EQ(print->key_code, 0x137);
  EXPECT_EQ(KeyButtonSkinKey(*print), "KEY_0B7");
  EXPECT_EQ(KeyButtonSkinKey(*FindKeyButtonByCode(0x1E)), "KEY_01E");
  EXPECT_EQ(FindKeyButtonByName("Esc")->colour_index, 0);
  EXPECT_EQ(FindKeyButtonByName("NumPlus")->position, 103);
  EXPECT_EQ(GButtonNumber(1143), 8);
  EXPECT_EQ(GButtonNumber(1058), -1);
  EXPECT_EQ(GButtonSkinKey(0), "FUNC_G1");
  EXPECT_EQ(FindKeyButtonById(1174), nullptr);
}

}  // namespace
}  // namespace tessaron::keys
