#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/text_source.h"

// The key code space: 16-bit codes built on set-1 make codes (0xE0 keys as 0x100 + code, Pause
// 0x045, Num Lock 0x145), the 256-record key table indexed by key index, and the conversions to
// virtual keys, HID usages and the keyboard's per-key function codes. Constant data and pure
// functions; only the names read language texts.
namespace tessaron::keys {

inline constexpr size_t kKeyTableSize = 256;
inline constexpr uint16_t kNoKeyId = 0xFFFF;

enum LabelKind : uint8_t {
  kLabelPlain = 0,
  kLabelLetter = 1,
  kLabelShiftedSymbol = 2,
  kLabelNumPadNavigation = 3,
};

struct KeyRecord {
  uint8_t character;    // unshifted ASCII of a printable key, 0x80 for others
  uint8_t vk;           // virtual key, 0xFF for none
  uint16_t key_id;      // kNoKeyId for an index without a key
  const char* english;  // English display text, UTF-8
  uint8_t label_kind;   // LabelKind
  uint8_t alt_vk;       // the virtual key of the second meaning (numeric pad), else vk
  uint8_t usage;        // usage on the keyboard page, 0 for keys elsewhere
  uint8_t function;     // the keyboard's per-key function code
  const char* alt_label;
  const char* name_id;  // language key of the display name; "" for none
};

const std::array<KeyRecord, kKeyTableSize>& KeyTable();

// Usage pages of the function codes.
inline constexpr uint16_t kPageNone = 0;
inline constexpr uint16_t kPageGenericDesktop = 1;
inline constexpr uint16_t kPageKeyboard = 7;
inline constexpr uint16_t kPageConsumer = 12;

struct UsagePair {
  uint16_t page = 0;
  uint16_t usage = 0;
  bool operator==(const UsagePair&) const = default;
};

// Consumer usages of function codes 0xC0..0xDF.
inline constexpr size_t kConsumerTableSize = 32;
const std::array<uint16_t, kConsumerTableSize>& ConsumerTable();

struct MediaFunction {
  uint16_t key_code;
  const char* name_id;
  const char* english;
  uint16_t consumer_usage;
};
inline constexpr size_t kMediaCount = 18;
// In the order of the media choice list.
const std::array<MediaFunction, kMediaCount>& MediaList();

// Key codes of the eight modifier keys, by bit 0x01 .. 0x80.
inline constexpr std::array<uint16_t, 8> kModifierKeyCodes = {0x01D, 0x02A, 0x038, 0x15B,
                                                              0x11D, 0x036, 0x138, 0x15C};
// The modifier bit of a key code; 0 for a key that is not one of the eight modifiers.
uint8_t ModifierBitOfKeyCode(uint16_t key_code);

// Key index of every virtual key (0: none).
const std::array<uint8_t, 256>& VirtualKeyMap();

uint8_t KeyCodeToIndex(uint16_t key_code);
uint16_t KeyIndexToCode(uint16_t key_index);
// Key code of the lowest index with that key id; 0 if none.
uint16_t KeyCodeFromKeyId(uint16_t key_id);
uint16_t KeyIdFromKeyCode(uint16_t key_code);
UsagePair KeyUsage(uint16_t key_code);
// Key code of the lowest index whose function code the usage gives; 0 if none.
uint16_t KeyFromUsage(UsagePair usage);
uint16_t KeyCodeFromVk(uint8_t vk);
// The key of a keyboard event: its virtual key and the message parameter (scan code in bits
// 16..23, extended flag in bit 24).
uint16_t KeyCodeFromEvent(uint8_t vk, uint32_t lparam);
// Key code of the lowest set bit; 0 when none is set.
uint16_t ModifierBitToKeyCode(uint8_t modifiers);
int IsMakeOnlyKey(uint16_t key_code);
int IsMediaKey(uint16_t key_code);

// The language id of the name shown for unnamed keys; its text is a format with one hexadecimal
// conversion for the key code.
inline constexpr std::string_view kUnknownKeyFormatId = "Unknown Key: %03x";
// Callers of the window code pass buffers of 260 characters.
inline constexpr size_t kKeyNameBufferChars = 260;

// Display name of a key, cut to buffer_chars - 1 characters.
std::string KeyName(uint16_t key_code, const TextSource& texts,
                    size_t buffer_chars = kKeyNameBufferChars);
// Name of the first record with the key id; empty when there is none. No fallback.
std::string KeyNameFromKeyId(uint16_t key_id, const TextSource& texts);

}  // namespace tessaron::keys
