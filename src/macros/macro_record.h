#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/text_source.h"

// Macro records as memory, the profile file and the editors hold them (little-endian, verbatim).
namespace tessaron::macros {

static_assert(std::endian::native == std::endian::little,
              "records are stored verbatim and are little-endian");

inline constexpr size_t kMaxMacros = 100;
inline constexpr size_t kMaxActions = 2000;
inline constexpr size_t kNameUnits = 250;  // terminator included
inline constexpr size_t kMaxNameLength = kNameUnits - 1;
inline constexpr uint32_t kMaxDelayMs = 40000;

enum ActionState : uint16_t { kPress = 0, kRelease = 1 };

struct MacroAction {
  uint32_t delay_ms;  // pause after the action
  uint16_t key_code;
  uint16_t state;  // ActionState
};
static_assert(sizeof(MacroAction) == 8);
static_assert(offsetof(MacroAction, key_code) == 4 && offsetof(MacroAction, state) == 6);

struct MacroRecord {
  char16_t name[kNameUnits];
  uint8_t cycles;
  uint8_t unused0;
  uint16_t new_macro;  // 1 while only an editor knows the macro
  uint16_t play_mode;  // kept on the host, never sent
  uint16_t id;         // 1..100, 0 = none
  uint16_t action_count;
  uint16_t unused1;
  MacroAction actions[kMaxActions];
};
static_assert(sizeof(MacroRecord) == 16512);
static_assert(offsetof(MacroRecord, cycles) == 500 && offsetof(MacroRecord, new_macro) == 502 &&
              offsetof(MacroRecord, play_mode) == 504 && offsetof(MacroRecord, id) == 506 &&
              offsetof(MacroRecord, action_count) == 508 && offsetof(MacroRecord, actions) == 512);

// The macro table: the records in keyboard order; the keyboard addresses them by position.
using MacroTable = std::vector<MacroRecord>;

// The actions that count: never more than the record holds.
inline size_t ActionCount(const MacroRecord& record) {
  return record.action_count < kMaxActions ? record.action_count : kMaxActions;
}

// Units of the name before its terminator (kNameUnits when it has none).
size_t NameLength(const MacroRecord& record);
std::u16string Name(const MacroRecord& record);
// Stores the name cut to kMaxNameLength units, terminated, the rest of the field zero.
void SetName(MacroRecord& record, std::u16string_view name);

// The smallest id 1..100 that no record uses; 0 when all are used.
uint16_t AllocateMacroId(std::span<const MacroRecord> list);
// A new editor record: the name, cycles 1, new-macro flag, no actions, the next free id.
MacroRecord NewMacroRecord(std::span<const MacroRecord> list, std::u16string_view name);
// The prefix text followed by the number ("%s%d").
std::u16string DefaultMacroName(const TextSource& texts, int number);

// The editor's name for a new macro: the prefix followed by `number`, or by the next number
// whose name no record of the list begins with (ASCII letters compared without case). `number`
// is left at the number used.
std::u16string NextEditorMacroName(std::span<const MacroRecord> list, const TextSource& texts,
                                   int& number);

// Position of the first record with the id; 0 when no record has it.
uint8_t PositionOfId(std::span<const MacroRecord> table, uint32_t id);

// Bytes the table takes in the keyboard's macro area.
struct MacroSizes {
  size_t without_names;
  size_t with_names;
};
MacroSizes ComputeSizes(std::span<const MacroRecord> table);

// UTF-8 and UTF-16 for names and texts; malformed input becomes U+FFFD.
std::u16string Utf8ToUtf16(std::string_view text);
std::string Utf16ToUtf8(std::u16string_view text);

}  // namespace tessaron::macros
