// A process killed while it saves never leaves a partial file: the file holds the old or the new
// version, and what a killed save leaves behind does not stop the next one.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <thread>
#include <vector>

#include "profiles/profile_file.h"
#include "save_contents.h"
#include "support/files.h"
#include "support/process.h"
#include "support/temp_folder.h"
#include "text/ini_file.h"

namespace tessaron {
namespace {

using tessaron::testing::TempFolder;

using tessaron::testing::ReadBytes;

// The bytes each version of the two files has, written by the same code as the loop's.
struct Versions {
  std::vector<uint8_t> profile[2];
  std::vector<uint8_t> ini[2];
};

Versions WriteVersions(const std::filesystem::path& folder) {
  Versions v;
  for (int version = 0; version < 2; ++version) {
    profiles::ProfileData data;
    testing::FillVersion(data, version);
    const auto path = folder / ("version" + std::to_string(version) + ".fwc");
    EXPECT_EQ(profiles::WriteProfileFile(data, path), Reason::kOk);
    v.profile[version] = ReadBytes(path);
  }
  // The INI file changes one value in place, so each version is taken after the other.
  text::IniFile ini(folder / "versions.ini");
  for (int version : {0, 1, 0}) {
    EXPECT_TRUE(ini.SetString("Saved", "Value", testing::IniVersion(version)));
    v.ini[version] = ReadBytes(ini.path());
  }
  return v;
}

bool IsOneOf(const std::vector<uint8_t>& bytes, const std::vector<uint8_t> (&versions)[2]) {
  return bytes == versions[0] || bytes == versions[1];
}

TEST(CrashSafeSave, KilledSavesLeaveTheOldOrTheNewFile) {
  TempFolder reference;
  const Versions versions = WriteVersions(reference.path());
  ASSERT_NE(versions.profile[0], versions.profile[1]);
  ASSERT_NE(versions.ini[0], versions.ini[1]);

  TempFolder folder;
  const auto profile = folder / "work.fwc";
  const auto ini = folder / "settings.ini";
  std::filesystem::copy_file(reference / "version0.fwc", profile);
  {
    std::ofstream out(ini, std::ios::binary);
    out.write(reinterpret_cast<const char*>(versions.ini[0].data()),
              static_cast<std::streamsize>(versions.ini[0].size()));
  }

  std::mt19937 random(20261213);
  std::uniform_int_distribution<int> delay_us(0, 120000);
  constexpr int kRounds = 80;
  int changed = 0;
  size_t leftovers = 0;
  for (int round = 0; round < kRounds; ++round) {
    const std::vector<uint8_t> before = ReadBytes(profile);
    const pid_t pid = testing::Spawn(SAVE_LOOP_PATH, {profile.string(), ini.string()});
    ASSERT_GT(pid, 0);
    std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random)));
    ASSERT_EQ(kill(pid, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << "round " << round << ": the loop ended by itself";

    const std::vector<uint8_t> now = ReadBytes(profile);
    ASSERT_TRUE(IsOneOf(now, versions.profile))
        << "round " << round << ": " << now.size() << " bytes";
    ASSERT_TRUE(IsOneOf(ReadBytes(ini), versions.ini)) << "round " << round;
    if (now != before) ++changed;
    leftovers =
        static_cast<size_t>(std::distance(std::filesystem::directory_iterator(folder.path()),
                                          std::filesystem::directory_iterator())) -
        2;
    // At most one unfinished temporary file per file per kill.
    ASSERT_LE(leftovers, 2u * static_cast<size_t>(round + 1));
  }
  std::cout << kRounds << " kills: the profile file changed " << changed << " times, " << leftovers
            << " temporary files left by killed saves\n";

  // What the killed saves left does not stop the next save, and the names stay as they were.
  profiles::ProfileData data;
  testing::FillVersion(data, 1);
  ASSERT_EQ(profiles::WriteProfileFile(data, profile), Reason::kOk);
  EXPECT_EQ(ReadBytes(profile), versions.profile[1]);
  text::IniFile settings(ini);
  ASSERT_TRUE(settings.SetString("Saved", "Value", testing::IniVersion(0)));
  EXPECT_EQ(ReadBytes(ini), versions.ini[0]);
  for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
    const std::string name = entry.path().filename().string();
    if (name == "work.fwc" || name == "settings.ini") continue;
    EXPECT_TRUE(name.rfind("work.fwc.", 0) == 0 || name.rfind("settings.ini.", 0) == 0) << name;
  }
}

}  // namespace
}  // namespace tessaron
