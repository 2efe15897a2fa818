#include "text/skin_layout.h"

#include <charconv>

namespace tessaron::text {

namespace {

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// One "%d": leading white space, optional sign, digits. Advances `pos` past it.
bool ScanInt(std::string_view text, size_t& pos, int& out) {
  while (pos < text.size() && IsSpace(text[pos])) ++pos;
  size_t start = pos;
  if (pos < text.size() && text[pos] == '+') ++start, ++pos;
  const char* first = text.data() + start;
  const char* last = text.data() + text.size();
  long long value = 0;
  auto [end, ec] = std::from_chars(first, last, value);
  if (ec == std::errc::invalid_argument) return false;
  if (ec == std::errc::result_out_of_range) {
    // Skip the digits; a value outside int is clamped rather than wrapped.
    const bool negative = *first == '-';
    while (end < last && *end >= '0' && *end <= '9') ++end;
    value = negative ? -2147483647LL - 1 : 2147483647LL;
  }
  if (value > 2147483647LL) value = 2147483647LL;
  if (value < -2147483647LL - 1) value = -2147483647LL - 1;
  out = static_cast<int>(value);
  pos = static_cast<size_t>(end - text.data());
  return true;
}

}  // namespace

SkinRect ParseSkinRect(std::string_view text) {
  int values[4] = {0, 0, 0, 0};
  size_t pos = 0;
  for (int i = 0; i < 4; ++i) {
    if (i > 0) {
      if (pos >= text.size() || text[pos] != ',') break;
      ++pos;
    }
    if (!ScanInt(text, pos, values[i])) break;
  }
  return SkinRect{values[0], values[1], values[2], values[3]};
}

SkinRect ReadSkinRect(const IniFile& layout, std::string_view key, std::string_view section) {
  return ParseSkinRect(layout.GetString(section, key, kDefaultSkinRect, IniFile::kSkinBuffer));
}

SkinPlacement ResolvePlacement(const IniFile& layout, std::string_view key, DisableRule rule,
                               std::string_view section) {
  SkinPlacement placement;
  placement.rect = ReadSkinRect(layout, key, section);
  placement.enabled = rule == DisableRule::kNeverDisable || !placement.rect.SwitchedOff();
  return placement;
}

SkinScreen ReadSkinScreen(const IniFile& layout) {
  SkinScreen screen;
  screen.background = layout.GetString(kScreenSection, "Main", "", IniFile::kSkinBuffer);
  screen.mask = layout.GetString(kScreenSection, "Mask", "", IniFile::kSkinBuffer);
  if (screen.mask.empty()) screen.mask = screen.background;
  // The link is read into a 260-character buffer.
  screen.link = layout.GetString(kScreenSection, "Link", "", IniFile::kTextBuffer);
  return screen;
}

std::string LabelText(const IniFile& main_layout, SkinLabelSet set, std::string_view key) {
  const std::string_view section = SkinLabelSection(set);
  if (section.empty()) return {};
  return main_layout.GetString(section, key, "", IniFile::kSkinBuffer);
}

}  // namespace tessaron::text
