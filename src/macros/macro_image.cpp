#include "macros/macro_image.h"

#include <algorithm>
#include <cstring>

#include "base/bytes.h"
#include "base/result.h"
#include "keys/key_assignment.h"
#include "keys/key_tables.h"

namespace tessaron::macros {

namespace {

constexpr uint16_t kPressBit = 0x8000;

size_t EntrySize(const MacroRecord& record, bool with_names) {
  return 4 + 4 * ActionCount(record) +
         (with_names ? 2 * std::min(NameLength(record), kMaxNameLength) : 0);
}

}  // namespace

std::array<uint16_t, 2> EncodeAction(const MacroAction& action) {
  const uint32_t units = std::min<uint32_t>(action.delay_ms / kDelayUnitMs, kMaxDelayUnits);
  uint8_t kind = kKindNone;
  uint16_t data = 0;
  const keys::UsagePair usage = keys::KeyUsage(action.key_code);
  switch (usage.page) {
    case keys::kPageKeyboard:
      kind = kKindKeyboard;
      if (const uint8_t bit = keys::ModifierBitOfKeyCode(action.key_code); bit != 0) {
        data = static_cast<uint16_t>(0x01 | (bit << 8));
      } else {
        data = static_cast<uint16_t>(0x02 | ((usage.usage & 0xFF) << 8));
      }
      break;
    case keys::kPageConsumer:
      kind = kKindConsumer;
      data = usage.usage;
      break;
    case keys::kPageGenericDesktop:
      kind = kKindSystem;
      data = usage.usage;
      break;
    default:
      break;
  }
  const auto w0 = static_cast<uint16_t>(units | (uint32_t{kind} << 12) |
                                        (action.state == kRelease ? 0u : kPressBit));
  return {w0, data};
}

MacroAction DecodeAction(uint16_t w0, uint16_t w1) {
  const uint8_t key_bytes[3] = {static_cast<uint8_t>((w0 >> 12) & 0x7), static_cast<uint8_t>(w1),
                                static_cast<uint8_t>(w1 >> 8)};
  MacroAction action{};
  action.delay_ms = static_cast<uint32_t>(w0 & kMaxDelayUnits) * kDelayUnitMs;
  action.key_code = keys::SlotKey(key_bytes);
  action.state = (w0 & kPressBit) != 0 ? kPress : kRelease;
  return action;
}

namespace {

void WriteMacroEntry(const MacroRecord& record, bool with_names, uint8_t* entry) {
  const size_t actions = ActionCount(record);
  const size_t name_length = with_names ? std::min(NameLength(record), kMaxNameLength) : 0;
  PutU16(entry + image_field::kEntryActionCount, static_cast<uint16_t>(actions));
  entry[image_field::kEntryCycles] = record.cycles;
  entry[image_field::kEntryNameLength] = static_cast<uint8_t>(name_length);
  uint8_t* word = entry + image_field::kEntryActions;
  for (size_t j = 0; j < actions; ++j, word += 4) {
    const auto words = EncodeAction(record.actions[j]);
    PutU16(word, words[0]);
    PutU16(word + 2, words[1]);
  }
  for (size_t k = 0; k < name_length; ++k, word += 2) PutU16(word, record.name[k]);
}

}  // namespace

std::vector<uint8_t> MacroEntryBytes(const MacroRecord& record, bool with_names) {
  std::vector<uint8_t> bytes(EntrySize(record, with_names), 0);
  WriteMacroEntry(record, with_names, bytes.data());
  return bytes;
}

bool ImageHasNames(std::span<const uint8_t> image) {
  return image.size() >= kImageHeaderSize && GetU16(&image[image_field::kNamesFlag]) != 0;
}

std::span<const uint8_t> ImageMacroEntry(std::span<const uint8_t> image, size_t position) {
  if (image.size() < kImageHeaderSize || position >= GetU16(&image[image_field::kCount]) ||
      image_field::kOffsets + 2 * position + 2 > image.size()) {
    return {};
  }
  const size_t offset = GetU16(&image[image_field::kOffsets + 2 * position]);
  if (offset + image_field::kEntryActions > image.size()) return {};
  const uint8_t* entry = &image[offset];
  const size_t size = image_field::kEntryActions +
                      4 * GetU16(entry + image_field::kEntryActionCount) +
                      2 * entry[image_field::kEntryNameLength];
  if (offset + size > image.size()) return {};
  return image.subspan(offset, size);
}

std::optional<std::vector<uint8_t>> BuildMacroImage(std::span<const MacroRecord> table,
                                                    bool with_names) {
  size_t total = kImageHeaderSize + 2 * table.size();
  for (const MacroRecord& record : table) total += EntrySize(record, with_names);
  if (total > 0xFFFF || table.size() > kMaxMacros) return std::nullopt;

  std::vector<uint8_t> image(total, 0);
  PutU16(&image[image_field::kMagic], kImageMagic);
  PutU16(&image[image_field::kTotalSize], static_cast<uint16_t>(total));
  PutU16(&image[image_field::kCount], static_cast<uint16_t>(table.size()));
  PutU16(&image[image_field::kNamesFlag], with_names ? 1 : 0);
  size_t at = kImageHeaderSize + 2 * table.size();
  for (size_t i = 0; i < table.size(); ++i) {
    PutU16(&image[image_field::kOffsets + 2 * i], static_cast<uint16_t>(at));
    WriteMacroEntry(table[i], with_names, &image[at]);
    at += EntrySize(table[i], with_names);
  }
  return image;
}

std::optional<MacroTable> RebuildMacroRecords(std::span<const uint8_t> image,
                                              const TextSource& texts) {
  if (image.size() < kImageHeaderSize || GetU16(&image[image_field::kMagic]) != kImageMagic) {
    return std::nullopt;
  }
  const size_t total = GetU16(&image[image_field::kTotalSize]);
  const size_t count = GetU16(&image[image_field::kCount]);
  const size_t entries_start = kImageHeaderSize + 2 * count;
  if (total < kImageHeaderSize || total > image.size() || count > kMaxMacros ||
      entries_start > total) {
    return std::nullopt;
  }
  MacroTable table(count);
  for (size_t i = 0; i < count; ++i) {
    const size_t offset = GetU16(&image[image_field::kOffsets + 2 * i]);
    if (offset < entries_start || offset + image_field::kEntryActions > total) return std::nullopt;
    const uint8_t* entry = &image[offset];
    const size_t actions = GetU16(entry + image_field::kEntryActionCount);
    const size_t name_length = entry[image_field::kEntryNameLength];
    if (actions > kMaxActions || name_length > kMaxNameLength ||
        offset + image_field::kEntryActions + 4 * actions + 2 * name_length > total) {
      return std::nullopt;
    }
    MacroRecord& record = table[i];
    std::memset(&record, 0, sizeof record);
    record.cycles = entry[image_field::kEntryCycles];
    record.id = static_cast<uint16_t>(i + 1);
    record.action_count = static_cast<uint16_t>(actions);
    const uint8_t* word = entry + image_field::kEntryActions;
    for (size_t j = 0; j < actions; ++j, word += 4) {
      record.actions[j] = DecodeAction(GetU16(word), GetU16(word + 2));
    }
    if (name_length != 0) {
      for (size_t k = 0; k < name_length; ++k, word += 2) record.name[k] = GetU16(word);
    } else {
      SetName(record, DefaultMacroName(texts, static_cast<int>(i + 1)));
    }
  }
  return table;
}

Status ReadMacroImage(link::CommandSet& commands, size_t capacity, std::vector<uint8_t>& image) {
  image.assign(kImageHeaderSize, 0);
  if (Status result = commands.ReadMacroArea(image.data(), kImageHeaderSize); !result.ok())
    return result;
  const size_t total = GetU16(&image[image_field::kTotalSize]);
  if (GetU16(&image[image_field::kMagic]) != kImageMagic || total < kImageHeaderSize ||
      (capacity != 0 && total > capacity)) {
    image.clear();
    return Reason::kOk;
  }
  image.assign(total, 0);
  return commands.ReadMacroArea(image.data(), total);
}

}  // namespace tessaron::macros
