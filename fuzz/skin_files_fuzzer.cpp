// The skin and language files through the readers the program uses: any bytes as a language
// file, as the skin's language choice and as a skin layout, and (from the same bytes) a small
// mask picture. Texts stay within their buffers and never split a character; key names come
// out for every key; a control rectangle reads as sscanf("%d,%d,%d,%d") reads it; the mask's
// rectangles cover exactly the picture's non-white pixels.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/format_text.h"
#include "fuzz_support.h"
#include "keys/key_tables.h"
#include "text/language.h"
#include "text/mask_region.h"
#include "text/skin_layout.h"

namespace tessaron::text {
namespace {

class FixedKey : public ProgramKey {
 public:
  std::optional<uint32_t> ReadDword(std::string_view) const override { return kEnglish; }
  bool WriteDword(std::string_view, uint32_t) override { return true; }
};

class NoSystemLanguage : public SystemLanguage {
 public:
  uint16_t DefaultLanguageId() const override { return 0; }
};

size_t Characters(std::string_view text) {
  size_t count = 0;
  for (const char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return count;
}

// What the C library makes of the text, where its result is defined (every number fits an int).
std::optional<SkinRect> ScanfRect(const std::string& text) {
  size_t digits = 0;
  for (const char c : text) {
    digits = c >= '0' && c <= '9' ? digits + 1 : 0;
    if (digits > 9) return std::nullopt;
  }
  SkinRect rect{0, 0, 0, 0};
  std::sscanf(text.c_str(), "%d,%d,%d,%d", &rect.x, &rect.y, &rect.width, &rect.height);
  return rect;
}

void CheckLanguage(const std::filesystem::path& folder) {
  FixedKey key;
  NoSystemLanguage system;
  const Language language(folder, key, system);
  for (const std::string_view id : LanguageTextIds()) {
    const std::string text = language.Text(id);
    FUZZ_CHECK(Characters(text) <= IniFile::kTextBuffer - 1);
    FUZZ_CHECK(CutUtf8(text, IniFile::kTextBuffer - 1) == text);
    if (!ExpectedConversion(id).empty()) FormatText(text, {0x1AB});
  }
  for (const int effect : LanguageEffectIds()) {
    FUZZ_CHECK(Characters(language.EffectName(effect)) <= IniFile::kTextBuffer - 1);
  }
  for (uint32_t code = 0; code < 0x200; code += 5) {  // a spread of named and unknown keys
    const std::string name = keys::KeyName(static_cast<uint16_t>(code), language);
    FUZZ_CHECK(Characters(name) <= keys::kKeyNameBufferChars - 1);
  }
  const SkinLabelSet set = language.LabelSet();
  const IniFile layout(folder / "Skins" / "language.ini");
  for (const char* label : {"Usb", "Lighting", "Working", "Profiles", "Deng", "Tool"}) {
    const std::string text = LabelText(layout, set, label);
    FUZZ_CHECK(set != SkinLabelSet::kNone || text.empty());
  }
}

void CheckLayout(const IniFile& layout, std::string_view text) {
  for (const auto& [section, key] : fuzz::IniNamesIn(text, {{"SCREEN", "Main"}})) {
    const std::string value =
        layout.GetString(section, key, kDefaultSkinRect, IniFile::kSkinBuffer);
    const SkinRect rect = ParseSkinRect(value);
    if (const auto expected = ScanfRect(value)) FUZZ_CHECK(rect == *expected);
    const SkinPlacement placement =
        ResolvePlacement(layout, key, DisableRule::kDisableAtOneOne, section);
    FUZZ_CHECK(placement.enabled == !placement.rect.SwitchedOff());
  }
  const SkinScreen screen = ReadSkinScreen(layout);
  FUZZ_CHECK(!screen.mask.empty() || screen.background.empty());
  FUZZ_CHECK(Characters(screen.link) <= IniFile::kTextBuffer - 1);
}

void CheckMask(const uint8_t* data, size_t size) {
  if (size < 2) return;
  const int width = data[0] % 24 + 1;
  const size_t batch = data[1] % 9;
  std::vector<uint32_t> pixels(size - 2);
  // Low bytes make white pixels (alpha varies, which must not matter), high ones coloured ones.
  for (size_t i = 0; i < pixels.size(); ++i) {
    const uint8_t b = data[i + 2];
    pixels[i] = b < 0x80 ? (static_cast<uint32_t>(b) << 25) | 0xFFFFFF : 0xFF000000u | b;
  }
  const int height = static_cast<int>(pixels.size() / static_cast<size_t>(width));
  const PixelView view{pixels.data(), width, height, static_cast<size_t>(width)};
  std::vector<bool> covered(static_cast<size_t>(width) * static_cast<size_t>(height), false);
  for (const auto& runs : MaskToRectangles(view, batch)) {
    FUZZ_CHECK(!runs.empty() && runs.size() <= std::max<size_t>(batch, 1));
    for (const MaskRun& run : runs) {
      FUZZ_CHECK(run.y >= 0 && run.y < height && run.x >= 0 && run.width > 0 &&
                 run.x + run.width <= width);
      for (int x = run.x; x < run.x + run.width; ++x) {
        const size_t at =
            static_cast<size_t>(run.y) * static_cast<size_t>(width) + static_cast<size_t>(x);
        FUZZ_CHECK(!covered[at]);
        covered[at] = true;
      }
    }
  }
  for (size_t at = 0; at < covered.size(); ++at) {
    FUZZ_CHECK(covered[at] == ((pixels[at] & 0xFFFFFF) != 0xFFFFFF));
  }
}

const std::filesystem::path& Folder() {
  static const fuzz::ScratchFolder scratch;
  static const std::filesystem::path folder = [] {
    const std::filesystem::path path = scratch / "program";
    std::filesystem::create_directories(path / "Skins");
    return path;
  }();
  return folder;
}

void WriteFile(const std::filesystem::path& path, std::string_view text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(text.data(), static_cast<std::streamsize>(text.size()));
}

}  // namespace
}  // namespace tessaron::text

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tessaron::text;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  WriteFile(LanguageFilePath(Folder(), kEnglish), text);
  WriteFile(Folder() / "Skins" / "language.ini", text);
  CheckLanguage(Folder());
  CheckLayout(IniFile(Folder() / "Skins" / "language.ini"), text);
  CheckMask(data, size);
  return 0;
}
