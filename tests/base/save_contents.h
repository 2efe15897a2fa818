#pragma once

#include <string>

#include "../profiles/profile_fixture.h"
#include "profiles/profile_data.h"

// The two versions the saving loop alternates between: a configuration of about half a megabyte,
// so that a kill often lands inside a save, and the default one; an INI value of two lengths.
namespace tessaron::testing {

inline void FillVersion(profiles::ProfileData& data, int version) {
  if (version == 0) {
    data.InstallDefault();
    return;
  }
  profiles::testing::FillSample(data);
  for (uint16_t id = 3; id <= 30; ++id) {
    data.macros().push_back(profiles::testing::SampleMacro(id, u"Saved", 1000, 1));
  }
}

inline std::string IniVersion(int version) {
  return std::string(version == 0 ? 100 : 3000, "ab"[version]);
}

}  // namespace tessaron::testing
