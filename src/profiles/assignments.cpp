#include "profiles/assignments.h"

#include <mutex>
#include <new>

namespace tessaron::profiles {

keys::KeyEntry GetEntry(const ProfileData& data, int layer, int entry) {
  std::lock_guard lock(data.lock());
  return data.entry(layer * keys::kEntriesPerLayer + entry);
}

void SetAssignment(ProfileData& data, int layer, int entry, uint16_t type, uint16_t code,
                   uint32_t value) {
  std::lock_guard lock(data.lock());
  const int index = layer * keys::kEntriesPerLayer + entry;
  keys::KeyEntry stored = data.entry(index);
  stored.type = type;
  stored.code = code;
  stored.value = value;
  stored.Write(data.entry_bytes(index));
}

MacroCommitResult CommitMacroList(ProfileData& working,
                                  const std::vector<macros::MacroRecord>& list) {
  MacroCommitResult result;
  macros::MacroTable table;
  try {
    table = list;
  } catch (const std::bad_alloc&) {
    return result;  // the table and the key entries stay as they were
  }
  for (macros::MacroRecord& record : table) record.new_macro = 0;

  std::lock_guard lock(working.lock());
  for (int i = 0; i < keys::kEntryCount; ++i) {
    keys::KeyEntry entry = working.entry(i);
    if (entry.type != keys::kEntryMacro) continue;
    if (entry.value == 0) {
      if (list.empty()) continue;
      entry.value = list.front().id;
    } else {
      const macros::MacroRecord* named = nullptr;
      for (const auto& record : list) {
        if (record.id == entry.value) {
          named = &record;
          break;
        }
      }
      if (named != nullptr && named->new_macro == 0) continue;
      entry.type = keys::kEntryDefault;
      result.unbound.push_back(i);
    }
    entry.Write(working.entry_bytes(i));
    result.changed.push_back(i);
  }
  working.macros().swap(table);
  return result;
}

}  // namespace tessaron::profiles
