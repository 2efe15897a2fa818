#pragma once

#include <cstdint>
#include <vector>

#include "keys/key_assignment.h"
#include "macros/macro_record.h"
#include "profiles/profile_data.h"

// Edits of the working copy's key assignment table and macro table, each under the copy's lock.
namespace tessaron::profiles {

keys::KeyEntry GetEntry(const ProfileData& data, int layer, int entry);
// Stores type, code word and value; the marked flag and the reserved word keep their values.
void SetAssignment(ProfileData& data, int layer, int entry, uint16_t type, uint16_t code,
                   uint32_t value);

// What a macro commit did to the key table (entry numbers over all layers).
struct MacroCommitResult {
  std::vector<int> changed;  // every entry changed: the window enables Apply
  std::vector<int> unbound;  // entries set back to their default: their buttons are redrawn
};

// Installs an editor's list as the macro table. Macro entries with no macro chosen get the
// first macro of the list; entries naming an id the list lacks, or an id a new macro took, are
// unbound so that a key never silently plays another macro.
MacroCommitResult CommitMacroList(ProfileData& working,
                                  const std::vector<macros::MacroRecord>& list);

}  // namespace tessaron::profiles
