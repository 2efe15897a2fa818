// The INI layer: any bytes as a file, then the reads the program makes, and one write, which
// must change that value alone.

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fuzz_support.h"
#include "text/ini_file.h"

namespace tessaron::text {
namespace {

// Two defaults: a missing key gives each back, a present one its value for both.
constexpr std::string_view kMissing = "\x01missing";
constexpr std::string_view kAbsent =
    "\x02"
    "absent";

bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

struct Seen {
  std::string text, cut;
  int number;
  bool has;
};

Seen Read(const IniFile& ini, const std::string& section, const std::string& key) {
  Seen seen{ini.GetString(section, key, kMissing, IniFile::kSkinBuffer),
            ini.GetString(section, key, kMissing, 5), ini.GetInt(section, key, -7),
            ini.Has(section, key)};
  // A missing key gives the default; a present one its value, cut between characters.
  FUZZ_CHECK(seen.has == (seen.text == ini.GetString(section, key, kAbsent, IniFile::kSkinBuffer)));
  FUZZ_CHECK(std::string_view(seen.text).starts_with(seen.cut));
  FUZZ_CHECK(seen.cut == CutUtf8(seen.text, 4));
  if (!seen.has) FUZZ_CHECK(seen.number == -7);
  return seen;
}

const std::filesystem::path& FilePath() {
  static const fuzz::ScratchFolder folder;
  static const std::filesystem::path path = folder / "fuzz.ini";
  return path;
}

}  // namespace
}  // namespace tessaron::text

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tessaron::text;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  {
    std::ofstream out(FilePath(), std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
  }
  IniFile ini(FilePath());
  const auto names = tessaron::fuzz::IniNamesIn(text, {{"TEXT", "IDS_MAIN_OK"}, {"Mode", "1"}});
  std::vector<Seen> before;
  for (const auto& [section, key] : names) before.push_back(Read(ini, section, key));

  // Bytes after a NUL are not text; what a write keeps of them is not a promise.
  if (text.find('\0') != std::string_view::npos) return 0;
  FUZZ_CHECK(ini.SetString("Fuzz Section", "written", "value 1"));
  FUZZ_CHECK(ini.GetString("fuzz section", "WRITTEN", kMissing) == "value 1");
  FUZZ_CHECK(ini.Has("FUZZ SECTION", "written"));
  for (size_t i = 0; i < names.size(); ++i) {
    const auto& [section, key] = names[i];
    if (SameName(section, "Fuzz Section") && SameName(key, "written")) continue;
    const Seen after = Read(ini, section, key);
    FUZZ_CHECK(after.text == before[i].text);
  }
  return 0;
}
