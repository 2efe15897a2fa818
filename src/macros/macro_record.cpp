#include "macros/macro_record.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "base/format_text.h"

namespace tessaron::macros {

size_t NameLength(const MacroRecord& record) {
  const auto* end = std::find(record.name, record.name + kNameUnits, u'\0');
  return static_cast<size_t>(end - record.name);
}

std::u16string Name(const MacroRecord& record) {
  return std::u16string(record.name, std::min(NameLength(record), kMaxNameLength));
}

void SetName(MacroRecord& record, std::u16string_view name) {
  std::fill(std::begin(record.name), std::end(record.name), u'\0');
  const size_t length = std::min(name.size(), kMaxNameLength);
  std::copy_n(name.data(), length, record.name);
}

uint16_t AllocateMacroId(std::span<const MacroRecord> list) {
  std::array<bool, kMaxMacros + 1> used{};
  for (const MacroRecord& record : list) {
    if (record.id >= 1 && record.id <= kMaxMacros) used[record.id] = true;
  }
  for (uint16_t id = 1; id <= kMaxMacros; ++id) {
    if (!used[id]) return id;
  }
  return 0;
}

MacroRecord NewMacroRecord(std::span<const MacroRecord> list, std::u16string_view name) {
  MacroRecord record;
  std::memset(&record, 0, sizeof record);
  SetName(record, name);
  record.cycles = 1;
  record.new_macro = 1;
  record.id = AllocateMacroId(list);
  return record;
}

std::u16string DefaultMacroName(const TextSource& texts, int number) {
  return Utf8ToUtf16(FormatText("%s%d", {texts.Text("IDS_MACRO_NEW_PREFIX"), number}));
}

namespace {

char16_t FoldAscii(char16_t c) {
  return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

bool BeginsWith(const MacroRecord& record, std::u16string_view prefix) {
  const std::u16string name = Name(record);
  if (name.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (FoldAscii(name[i]) != FoldAscii(prefix[i])) return false;
  }
  return true;
}

}  // namespace

std::u16string NextEditorMacroName(std::span<const MacroRecord> list, const TextSource& texts,
                                   int& number) {
  for (;; ++number) {
    std::u16string name = DefaultMacroName(texts, number);
    if (std::none_of(list.begin(), list.end(),
                     [&name](const MacroRecord& record) { return BeginsWith(record, name); })) {
      return name;
    }
  }
}

uint8_t PositionOfId(std::span<const MacroRecord> table, uint32_t id) {
  for (size_t i = 0; i < table.size(); ++i) {
    if (table[i].id == id) return static_cast<uint8_t>(i);
  }
  return 0;
}

MacroSizes ComputeSizes(std::span<const MacroRecord> table) {
  MacroSizes sizes{16 + 2 * table.size(), 0};
  size_t names = 0;
  for (const MacroRecord& record : table) {
    sizes.without_names += 4 + 4 * ActionCount(record);
    names += 2 * std::min(NameLength(record), kMaxNameLength);
  }
  sizes.with_names = sizes.without_names + names;
  return sizes;
}

std::u16string Utf8ToUtf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<uint8_t>(text[i]);
    char32_t cp = 0xFFFD;
    size_t length = 1;
    if (lead < 0x80) {
      cp = lead;
    } else {
      const size_t need = lead >= 0xF0 && lead < 0xF5 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
      if (need != 0 && lead < 0xF5 && i + need <= text.size()) {
        char32_t value = lead & (0x7F >> need);
        bool ok = true;
        for (size_t k = 1; k < need; ++k) {
          const auto next = static_cast<uint8_t>(text[i + k]);
          ok = ok && (next & 0xC0) == 0x80;
          value = (value << 6) | (next & 0x3F);
        }
        const char32_t minimum = need == 2 ? 0x80 : need == 3 ? 0x800 : 0x10000;
        if (ok && value >= minimum && value <= 0x10FFFF && (value < 0xD800 || value > 0xDFFF)) {
          cp = value;
          length = need;
        }
      }
    }
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (cp >> 10));
      out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
    i += length;
  }
  return out;
}

std::string Utf16ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t cp = text[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = 0xFFFD;
    }
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  return out;
}

}  // namespace tessaron::macros
