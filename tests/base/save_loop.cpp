// Saves a profile file and an INI file over and over, alternating between two versions of each,
// until it is killed.
#include <cstdio>
#include <memory>

#include "base/atomic_file.h"
#include "profiles/profile_file.h"
#include "save_contents.h"
#include "text/ini_file.h"

int main(int argc, char** argv) {
  using namespace tessaron;
  if (argc != 3) {
    std::fprintf(stderr, "usage: save-loop PROFILE_FILE INI_FILE\n");
    return 2;
  }
  auto versions = std::make_unique<profiles::ProfileData[]>(2);
  testing::FillVersion(versions[0], 0);
  testing::FillVersion(versions[1], 1);
  text::IniFile ini(argv[2]);
  for (unsigned i = 1;; ++i) {
    const int version = static_cast<int>(i % 2);
    if (!profiles::WriteProfileFile(versions[version], argv[1]).ok()) return 1;
    if (!ini.SetString("Saved", "Value", testing::IniVersion(version))) return 1;
  }
}
