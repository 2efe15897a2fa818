#include "text/skin_layout.h"
#include "text/mask_region.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/temp_folder.h"

namespace tessaron::text {
namespace {

class SkinLayoutTest : public ::testing::Test {
 protected:
  void SetUp() override { path = dir / "Main.ini"; }
  void Write(const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
  tessaron::testing::TempFolder dir{"skin-layout"};
  std::filesystem::path path;
};

TEST(SkinRectTest, ParsesLikeScanf) {
  struct Case {
    const char* text;
    SkinRect expected;
  } cases[] = {
      {"10,20,80,24", {10, 20, 80, 24}},
      {" 10, 20 ,80,24 trailing", {10, 20, 0, 0}},  // a blank before the comma stops the scan
      {"1,1,1,1,x", {1, 1, 1, 1}},
      {"-5,+7,30,30", {-5, 7, 30, 30}},
      {"12,34", {12, 34, 0, 0}},
      {"abc", {0, 0, 0, 0}},
      {"", {0, 0, 0, 0}},
      {"99999999999,2,3,4", {2147483647, 2, 3, 4}},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseSkinRect(c.text), c.expected) << c.text;
}

TEST_F(SkinLayoutTest, PlacementFollowsTheOneOneRule) {
  Write(
      "[BUTTONINFO]\nCONTROL_OK=10,20,80,24\nCONTROL_HELP=1,1,30,30\n"
      "CONTROL_DengStatic=1,1,40,12\nCONTROL_BLFXLStaPic=1,1,20,20\n");
  IniFile layout(path);
  struct Case {
    const char* key;
    DisableRule rule;
    SkinRect rect;
    bool enabled;
  } cases[] = {
      {"CONTROL_OK", DisableRule::kDisableAtOneOne, {10, 20, 80, 24}, true},
      {"CONTROL_HELP", DisableRule::kDisableAtOneOne, {1, 1, 30, 30}, false},
      {"KEY_01E", DisableRule::kDisableAtOneOne, {1, 1, 1, 1}, false},  // missing key
      {"CONTROL_DengStatic", DisableRule::kNeverDisable, {1, 1, 40, 12}, true},
      {"CONTROL_BLFXLStaPic", DisableRule::kNeverDisable, {1, 1, 20, 20}, true},
      {"CONTROL_LightStatic", DisableRule::kNeverDisable, {1, 1, 1, 1}, true},
  };
  for (const Case& c : cases) {
    const SkinPlacement p = ResolvePlacement(layout, c.key, c.rule);
    EXPECT_EQ(p.rect, c.rect) << c.key;
    EXPECT_EQ(p.enabled, c.enabled) << c.key;
  }
  // A missing layout file reads like a missing key.
  IniFile missing(dir / "Nowhere.ini");
  EXPECT_FALSE(ResolvePlacement(missing, "CONTROL_OK").enabled);
}

TEST_F(SkinLayoutTest, ScreenAndLabels) {
  Write(
      "[SCREEN]\nMain=back.jpg\nMask=\n[Control_Name]\nDeng=Lights\n"
      "[Control_Name1]\nDeng=灯光\n");
  IniFile layout(path);
  const SkinScreen screen = ReadSkinScreen(layout);
  EXPECT_EQ(screen.background, "back.jpg");
  EXPECT_EQ(screen.mask, "back.jpg");  // an empty Mask counts as absent
  EXPECT_EQ(screen.link, "");

  EXPECT_EQ(LabelText(layout, SkinLabelSet::kControlName, "Deng"), "Lights");
  EXPECT_EQ(LabelText(layout, SkinLabelSet::kControlName1, "Deng"), "灯光");
  EXPECT_EQ(LabelText(layout, SkinLabelSet::kNone, "Deng"), "");
  EXPECT_EQ(LabelText(layout, SkinLabelSet::kControlName, "Speed"), "");
}

// 0xAARRGGBB words; W is pure white (with any alpha), the rest belong to the window.
constexpr uint32_t W = 0xFFFFFFFF;
constexpr uint32_t w = 0x00FFFFFF;  // white with alpha 0 is still white
constexpr uint32_t B = 0xFF000000;
constexpr uint32_t N = 0xFFFFFFFE;  // almost white is not white

TEST(MaskToRectanglesTest, RunsPerRowInBatches) {
  // 5 x 3 with a stride of 6 (the sixth word is padding and must be ignored).
  const uint32_t pixels[] = {
      W, B, B, W, N, B,  //
      w, W, W, W, W, B,  //
      B, B, B, B, B, W,  //
  };
  const PixelView view{pixels, 5, 3, 6};
  const auto batches = MaskToRectangles(view);
  ASSERT_EQ(batches.size(), 1u);
  EXPECT_EQ(batches[0], (std::vector<MaskRun>{{1, 0, 2}, {4, 0, 1}, {0, 2, 5}}));

  const auto small = MaskToRectangles(view, 2);
  ASSERT_EQ(small.size(), 2u);
  EXPECT_EQ(small[0].size(), 2u);
  EXPECT_EQ(small[1], (std::vector<MaskRun>{{0, 2, 5}}));
}

TEST(MaskToRectanglesTest, AllWhiteGivesNoRegionAndLargeMasksBatchAt2000) {
  std::vector<uint32_t> white(8 * 8, W);
  EXPECT_TRUE(MaskToRectangles(PixelView{white.data(), 8, 8, 8}).empty());

  // Alternating pixels: 2500 rows x 2 runs = 5000 runs -> 2000, 2000, 1000.
  std::vector<uint32_t> stripes(2500 * 4);
  for (size_t i = 0; i < stripes.size(); ++i) stripes[i] = (i % 2) ? W : B;
  const auto batches = MaskToRectangles(PixelView{stripes.data(), 4, 2500, 4});
  ASSERT_EQ(batches.size(), 3u);
  EXPECT_EQ(batches[0].size(), kMaskBatchSize);
  EXPECT_EQ(batches[2].size(), 1000u);
  EXPECT_EQ(batches[2].back(), (MaskRun{2, 2499, 1}));
}

}  // namespace
}  // namespace tessaron::text
