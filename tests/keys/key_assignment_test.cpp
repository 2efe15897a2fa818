#include "keys/key_assignment.h"

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <vector>

#include "keys/key_tables.h"

namespace tessaron::keys {
namespace {

constexpr uint16_t kKeyA = 0x01E;
constexpr size_t kSlotOfA = 19;
constexpr size_t kSlotsOfEquals[] = {54, 105};

class KeyMapCodec : public ::testing::Test {
 protected:
  std::vector<uint8_t> bytes = std::vector<uint8_t>(kLayerBytes);
  LayerBytes layer{bytes.data(), kLayerBytes};
  const KeyMap& standard = BuiltInDefaultKeyMap();

  void SetUp() override { ResetLayer(layer); }
  void Assign(uint16_t key, uint16_t type, uint32_t value) {
    KeyEntry entry = KeyEntry::Read(&bytes[KeyCodeToIndex(key) * kEntrySize]);
    entry.type = type;
    entry.value = value;
    entry.Write(&bytes[KeyCodeToIndex(key) * kEntrySize]);
  }
  KeyEntry Entry(uint16_t key) const {
    return KeyEntry::Read(&bytes[KeyCodeToIndex(key) * kEntrySize]);
  }
  std::array<uint8_t, 3> Slot(const KeyMap& map, size_t s) const {
    return {map[3 * s], map[3 * s + 1], map[3 * s + 2]};
  }
  KeyMap Encode(const MacroPositionOf& position_of = {}) const {
    return EncodeKeyMap(ConstLayerBytes(bytes.data(), kLayerBytes), standard, position_of);
  }
};

TEST_F(KeyMapCodec, EncodesEachEntryType) {
  struct Case {
    const char* name;
    uint16_t type;
    uint32_t value;
    std::array<uint8_t, 3> slot;
  };
  const std::array<uint8_t, 3> a = {0x02, 0x02, 0x04};
  const Case cases[] = {
      {"default", kEntryDefault, 0, a},
      {"launch program keeps the default", kEntryLaunch, 12, a},
      {"disabled", kEntryDisabled, 0, {0, 0, 0}},
      {"text block gives no function", kEntryText, 0, {0, 0, 0}},
      {"left Ctrl", kEntrySingleKey, 0x01D, {0x02, 0x01, 0x01}},
      {"right Win", kEntrySingleKey, 0x15C, {0x02, 0x01, 0x80}},
      {"right Shift", kEntrySingleKey, 0x036, {0x02, 0x01, 0x20}},
      {"the A key", kEntrySingleKey, kKeyA, {0x02, 0x02, 0x04}},
      {"Calc is not on the keyboard page", kEntrySingleKey, 0x121, {0x02, 0x02, 0x00}},
      {"macro id 2 at position 1", kEntryMacro, 2, {0x05, 0x01, 0x01}},
      {"unknown macro id plays position 0", kEntryMacro, 77, {0x05, 0x01, 0x00}},
      {"stop macro", kEntryStopMacro, 0, {0x05, 0x02, 0x00}},
      {"media V+", kEntryMedia, 6, {0x03, 0xE9, 0x00}},
      {"media WWW Home", kEntryMedia, 8, {0x03, 0x23, 0x02}},
      {"media index outside the list keeps the default", kEntryMedia, 18, a},
      {"editing function", kEntryEditFunction, 0x103, {0x05, 0x05, 0x03}},
      {"type without an encoding keeps the default", 9, 1, a},
  };
  const MacroPositionOf position_of = [](uint32_t id) -> uint8_t { return id == 2 ? 1 : 0; };
  for (const Case& c : cases) {
    Assign(kKeyA, c.type, c.value);
    const KeyMap map = Encode(position_of);
    EXPECT_EQ(Slot(map, kSlotOfA), c.slot) << c.name;
    for (size_t s = 0; s < kKeyMapSlots; ++s) {
      if (s != kSlotOfA) {
        ASSERT_EQ(Slot(map, s), Slot(standard, s)) << c.name << " slot " << s;
      }
    }
  }
}

TEST_F(KeyMapCodec, DefaultLayerAndDefaultMapMapOntoEachOther) {
  EXPECT_EQ(Encode(), standard);  // all 380 bytes, trailing pair included

  std::vector<uint8_t> decoded(kLayerBytes, 0xEE);
  DecodeKeyMap(standard.data(), standard, LayerBytes(decoded.data(), kLayerBytes));
  EXPECT_EQ(decoded, bytes);
}

TEST_F(KeyMapCodec, SlotsWithoutKeyNeverChange) {
  for (int i = 0; i < 256; ++i) {
    KeyEntry{kEntryDisabled, 0, 0, 0, 0}.Write(&bytes[i * kEntrySize]);
  }
  const KeyMap map = Encode();
  for (size_t s = 0; s < kKeyMapSlots; ++s) {
    if (SlotKey(standard.data() + 3 * s) == 0) {
      EXPECT_EQ(Slot(map, s), Slot(standard, s)) << s;
    }
  }
  for (size_t s : kSlotsOfEquals) EXPECT_EQ(Slot(map, s), (std::array<uint8_t, 3>{0, 0, 0}));
}

TEST_F(KeyMapCodec, DecodesSlotCodes) {
  struct Case {
    std::array<uint8_t, 3> slot;
    uint16_t type;
    uint32_t value;
  };
  const Case cases[] = {
      {{0x05, 0x01, 0x00}, kEntryMacro, 1},
      {{0x05, 0x01, 0x09}, kEntryMacro, 10},
      {{0x05, 0x02, 0x02}, kEntryStopMacro, 0},
      {{0x05, 0x05, 0x07}, kEntryEditFunction, 7},
      {{0x05, 0x03, 0x00}, kEntryDisabled, 0},
      {{0x03, 0x99, 0x09}, kEntryDisabled, 0},  // not a media usage
      {{0x03, 0xE9, 0x00}, kEntryMedia, 6},
      {{0x02, 0x02, 0x05}, kEntrySingleKey, 0x030},
      {{0x02, 0x02, 0xA5}, kEntryDisabled, 0},  // a usage no key has
      {{0x02, 0x01, 0x10}, kEntrySingleKey, 0x11D},
      {{0x00, 0x00, 0x00}, kEntryDisabled, 0},
      {{0x01, 0x02, 0x03}, kEntryDisabled, 0},
  };
  for (const Case& c : cases) {
    KeyMap map = standard;
    std::copy(c.slot.begin(), c.slot.end(), map.begin() + 3 * kSlotOfA);
    DecodeKeyMap(map.data(), standard, layer);
    const KeyEntry entry = Entry(kKeyA);
    EXPECT_EQ(entry.type, c.type) << int(c.slot[0]) << " " << int(c.slot[1]) << " "
                                  << int(c.slot[2]);
    EXPECT_EQ(entry.value, c.value) << int(c.slot[0]) << " " << int(c.slot[1]);
  }
}

TEST_F(KeyMapCodec, MacroSlotRoundTripsThroughIdOne) {
  KeyMap map = standard;
  map[3 * kSlotOfA] = 0x05;
  map[3 * kSlotOfA + 1] = 0x01;
  map[3 * kSlotOfA + 2] = 0x00;
  DecodeKeyMap(map.data(), standard, layer);
  const MacroPositionOf first_is_one = [](uint32_t id) -> uint8_t { return id == 1 ? 0 : 9; };
  EXPECT_EQ(Encode(first_is_one), map);
}

// Every representable assignment survives encode then decode; G codes come from the reset.
TEST_F(KeyMapCodec, RepresentableLayersRoundTrip) {
  std::mt19937 random(7);
  std::vector<uint16_t> slot_keys;
  std::vector<uint16_t> keyboard_page_keys;  // the only keys a single-key slot can name
  for (size_t s = 0; s < kKeyMapSlots; ++s) {
    if (uint16_t key = SlotKey(standard.data() + 3 * s); key != 0) {
      slot_keys.push_back(key);
      if (KeyUsage(key).page == kPageKeyboard) keyboard_page_keys.push_back(key);
    }
  }
  for (int round = 0; round < 20; ++round) {
    ResetLayer(layer);
    for (uint16_t key : slot_keys) {
      switch (random() % 7) {
        case 0:
          Assign(key, kEntryDisabled, 0);
          break;
        case 1:
          Assign(key, kEntrySingleKey, keyboard_page_keys[random() % keyboard_page_keys.size()]);
          break;
        case 2:
          Assign(key, kEntryMacro, 1 + random() % 100);
          break;
        case 3:
          Assign(key, kEntryStopMacro, 0);
          break;
        case 4:
          Assign(key, kEntryMedia, random() % kMediaCount);
          break;
        case 5:
          Assign(key, kEntryEditFunction, random() % kEditFunctionCount);
          break;
        default:
          break;
      }
    }
    // Keys a slot names as its own default decode back as default; skip those assignments.
    const MacroPositionOf position = [](uint32_t id) { return static_cast<uint8_t>(id - 1); };
    const KeyMap map = Encode(position);
    std::vector<uint8_t> decoded(kLayerBytes);
    DecodeKeyMap(map.data(), standard, LayerBytes(decoded.data(), kLayerBytes));
    for (uint16_t key : slot_keys) {
      const KeyEntry before = Entry(key);
      const KeyEntry after = KeyEntry::Read(&decoded[KeyCodeToIndex(key) * kEntrySize]);
      const bool same_as_default = before.type == kEntrySingleKey && before.value == key;
      if (same_as_default) {
        EXPECT_EQ(after.type, kEntryDefault);
      } else {
        EXPECT_EQ(after, before) << std::hex << key;
      }
    }
  }
}

TEST(KeyTableReset, GCodesAndZeros) {
  std::vector<uint8_t> table(kTableBytes, 0xAA);
  ResetTable(TableBytes(table.data(), kTableBytes));
  for (int i = 0; i < kEntryCount; ++i) {
    const KeyEntry entry = KeyEntry::Read(&table[i * kEntrySize]);
    uint16_t code = 0;
    if (i >= 256 && i <= 264) code = static_cast<uint16_t>(0x0301 + i - 256);
    if (i >= 265 && i <= 273) code = static_cast<uint16_t>(0x1301 + i - 265);
    EXPECT_EQ(entry, (KeyEntry{0, code, 0, 0, 0})) << i;
  }
}

}  // namespace
}  // namespace tessaron::keys
