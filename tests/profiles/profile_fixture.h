#pragma once

#include <cstring>
#include <string>

#include "keys/key_assignment.h"
#include "keys/key_tables.h"
#include "macros/macro_record.h"
#include "profiles/profile_data.h"

namespace tessaron::profiles::testing {

inline macros::MacroRecord SampleMacro(uint16_t id, std::u16string_view name, int actions,
                                       uint8_t cycles) {
  macros::MacroRecord record;
  std::memset(&record, 0, sizeof record);
  macros::SetName(record, name);
  record.id = id;
  record.cycles = cycles;
  record.action_count = static_cast<uint16_t>(actions);
  const uint16_t keys[] = {0x01E, 0x01D, 0x130, 0x15C, 0x15E, 0x148};
  for (int i = 0; i < actions; ++i) {
    record.actions[i] = {static_cast<uint32_t>(10 * (i % 4000)), keys[(i / 2) % 6],
                         static_cast<uint16_t>(i % 2)};
  }
  return record;
}

inline void Assign(ProfileData& data, int layer, uint16_t key, uint16_t type, uint32_t value) {
  const int index = layer * keys::kEntriesPerLayer + keys::KeyCodeToIndex(key);
  keys::KeyEntry entry = data.entry(index);
  entry.type = type;
  entry.value = value;
  entry.Write(data.entry_bytes(index));
}

inline int EntryIndex(int layer, uint16_t key) {
  return layer * keys::kEntriesPerLayer + keys::KeyCodeToIndex(key);
}

// Every entry type in three layers and the default layer, two named macros whose ids differ from
// their positions, and texts.
inline void FillSample(ProfileData& data) {
  using namespace keys;
  data.InstallDefault();
  for (int layer = 0; layer < 3; ++layer) {
    Assign(data, layer, 0x01E, kEntrySingleKey,
           0x030 + static_cast<uint32_t>(layer));                               // A → B, N, M
    Assign(data, layer, 0x01F, kEntrySingleKey, 0x01D);                         // S → left Ctrl
    Assign(data, layer, 0x001, kEntryDisabled, 0);                              // Esc
    Assign(data, layer, 0x03B, kEntryMacro, layer == 1 ? 1 : 2);                // F1
    Assign(data, layer, 0x03C, kEntryStopMacro, 0);                             // F2
    Assign(data, layer, 0x03D, kEntryMedia, 6 + static_cast<uint32_t>(layer));  // F3
    Assign(data, layer, 0x03E, kEntryEditFunction, 4);                          // F4
    Assign(data, layer, 0x03F, kEntryLaunch, 0);                                // F5
    Assign(data, layer, 0x040, kEntryText, 0);                                  // F6
    Assign(data, layer, 0x00D, kEntrySingleKey, 0x15C);                         // = → right Win
    data.SetSlotText(EntryIndex(layer, 0x03F), u"/usr/bin/true");
    data.SetSlotText(EntryIndex(layer, 0x040), u"Grüße " + std::u16string(1, u'0' + layer));
  }
  Assign(data, 3, 0x01E, kEntryDisabled, 0);
  data.macros() = {SampleMacro(2, u"Alpha", 6, 1), SampleMacro(1, u"Βήτα", 3, 2)};
}

}  // namespace tessaron::profiles::testing
