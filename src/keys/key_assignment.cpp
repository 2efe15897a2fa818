#include "keys/key_assignment.h"

#include <algorithm>
#include <cstring>

#include "base/bytes.h"
#include "keys/key_tables.h"

namespace tessaron::keys {

namespace {

constexpr size_t kSlotSize = 3;

void WriteGCodes(LayerBytes layer) {
  for (size_t i = 0; i < 2 * kGKeysPerBank; ++i) {
    const uint16_t code = i < kGKeysPerBank
                              ? static_cast<uint16_t>(kGCodeBankA + i)
                              : static_cast<uint16_t>(kGCodeBankB + i - kGKeysPerBank);
    PutU16(layer.data() + (kGKeyFirstEntry + i) * kEntrySize + entry_field::kCode, code);
  }
}

void SetSlot(uint8_t* slot, uint8_t a, uint8_t b, uint8_t c) {
  slot[0] = a;
  slot[1] = b;
  slot[2] = c;
}

}  // namespace

KeyEntry KeyEntry::Read(const uint8_t* bytes) {
  return {GetU16(bytes + entry_field::kType), GetU16(bytes + entry_field::kCode),
          GetU32(bytes + entry_field::kValue), GetU32(bytes + entry_field::kMarked),
          GetU32(bytes + entry_field::kReserved)};
}

void KeyEntry::Write(uint8_t* bytes) const {
  PutU16(bytes + entry_field::kType, type);
  PutU16(bytes + entry_field::kCode, code);
  PutU32(bytes + entry_field::kValue, value);
  PutU32(bytes + entry_field::kMarked, marked);
  PutU32(bytes + entry_field::kReserved, reserved);
}

void ResetTable(TableBytes table) {
  std::fill(table.begin(), table.end(), uint8_t{0});
  WriteGCodes(table.first<kLayerBytes>());
}

void ResetLayer(LayerBytes layer) {
  std::fill(layer.begin(), layer.end(), uint8_t{0});
  WriteGCodes(layer);
}

uint16_t SlotKey(const uint8_t* slot) {
  const auto usage16 = static_cast<uint16_t>(slot[1] | (slot[2] << 8));
  switch (slot[0]) {
    case 0x02:
      if (slot[1] == 0x02) return KeyFromUsage({kPageKeyboard, slot[2]});
      return ModifierBitToKeyCode(slot[2]);
    case 0x03:
      return KeyFromUsage({kPageConsumer, usage16});
    case 0x04:
      return KeyFromUsage({kPageGenericDesktop, usage16});
    default:
      return 0;
  }
}

KeyMap EncodeKeyMap(ConstLayerBytes layer, const KeyMap& default_map,
                    const MacroPositionOf& position_of) {
  KeyMap map = default_map;
  for (size_t s = 0; s < kKeyMapSlots; ++s) {
    uint8_t* slot = map.data() + s * kSlotSize;
    const uint16_t key = SlotKey(default_map.data() + s * kSlotSize);
    if (key == 0) continue;
    const KeyEntry entry = KeyEntry::Read(layer.data() + KeyCodeToIndex(key) * kEntrySize);
    switch (entry.type) {
      case kEntryDisabled:
      case kEntryText:
        SetSlot(slot, 0, 0, 0);
        break;
      case kEntrySingleKey: {
        const auto target = static_cast<uint16_t>(entry.value);
        if (const uint8_t bit = ModifierBitOfKeyCode(target); bit != 0) {
          SetSlot(slot, 0x02, 0x01, bit);
        } else {
          const UsagePair usage = KeyUsage(target);
          SetSlot(slot, 0x02, 0x02,
                  usage.page == kPageKeyboard ? static_cast<uint8_t>(usage.usage) : 0);
        }
        break;
      }
      case kEntryMacro:
        SetSlot(slot, 0x05, 0x01, position_of ? position_of(entry.value) : 0);
        break;
      case kEntryStopMacro:
        SetSlot(slot, 0x05, 0x02, 0x00);
        break;
      case kEntryMedia:
        if (entry.value < kMediaCount) {
          const uint16_t usage = MediaList()[entry.value].consumer_usage;
          SetSlot(slot, 0x03, static_cast<uint8_t>(usage), static_cast<uint8_t>(usage >> 8));
        }
        break;
      case kEntryEditFunction:
        SetSlot(slot, 0x05, 0x05, static_cast<uint8_t>(entry.value));
        break;
      default:  // default, launch program, and types without an encoding
        break;
    }
  }
  return map;
}

void DecodeKeyMap(const uint8_t* key_map, const KeyMap& default_map, LayerBytes layer) {
  ResetLayer(layer);
  for (size_t s = 0; s < kKeyMapSlots; ++s) {
    const uint8_t* read = key_map + s * kSlotSize;
    const uint8_t* standard = default_map.data() + s * kSlotSize;
    if (std::memcmp(read, standard, kSlotSize) == 0) continue;
    const uint8_t index = KeyCodeToIndex(SlotKey(standard));
    if (index == 0) continue;
    uint8_t* bytes = layer.data() + index * kEntrySize;
    KeyEntry entry = KeyEntry::Read(bytes);
    entry.type = kEntryDisabled;
    entry.value = 0;
    switch (read[0]) {
      case 0x05:
        if (read[1] == 0x01) {
          entry.type = kEntryMacro;
          entry.value = read[2] + 1u;
        } else if (read[1] == 0x02) {
          entry.type = kEntryStopMacro;
        } else if (read[1] == 0x05) {
          entry.type = kEntryEditFunction;
          entry.value = read[2];
        }
        break;
      case 0x03: {
        const auto usage = static_cast<uint16_t>(read[1] | (read[2] << 8));
        for (size_t m = 0; m < kMediaCount; ++m) {
          if (MediaList()[m].consumer_usage == usage) {
            entry.type = kEntryMedia;
            entry.value = static_cast<uint32_t>(m);
            break;
          }
        }
        break;
      }
      case 0x02:
        if (read[1] == 0x02) {
          if (const uint16_t key = KeyFromUsage({kPageKeyboard, read[2]}); key != 0) {
            entry.type = kEntrySingleKey;
            entry.value = key;
          }
        } else if (read[1] == 0x01) {
          entry.type = kEntrySingleKey;
          entry.value = ModifierBitToKeyCode(read[2]);
        }
        break;
      default:
        break;
    }
    entry.Write(bytes);
  }
}

}  // namespace tessaron::keys
