#include "app/autostart.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

#include "support/files.h"
#include "support/temp_folder.h"

namespace tessaron::app {
namespace {

using tessaron::testing::TempFolder;

using tessaron::testing::ReadText;

// desktop-file-validate's verdict on a file: its output, empty when the file is valid.
std::string Validate(const std::filesystem::path& file) {
  const std::string command = "desktop-file-validate '" + file.string() + "' 2>&1";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return "cannot run desktop-file-validate";
  std::string output;
  char buffer[512];
  while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
  const int status = ::pclose(pipe);
  if (status != 0 && output.empty())
    output = "desktop-file-validate failed (installed? ./dev deps)";
  return output;
}

TEST(Autostart, EntryPathFollowsTheBaseDirectoryRules) {
  const struct {
    const char* xdg_config_home;
    const char* home;
    const char* expected;
  } cases[] = {
      {"/x/cfg", "/home/u", "/x/cfg/autostart/tessaron.desktop"},
      {nullptr, "/home/u", "/home/u/.config/autostart/tessaron.desktop"},
      {"", "/home/u", "/home/u/.config/autostart/tessaron.desktop"},
      {"relative/cfg", "/home/u", "/home/u/.config/autostart/tessaron.desktop"},
      {nullptr, nullptr, ""},
      {"relative", "also-relative", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AutostartEntryPath(c.xdg_config_home, c.home), c.expected)
        << (c.xdg_config_home ? c.xdg_config_home : "(unset)") << " "
        << (c.home ? c.home : "(unset)");
  }
}

TEST(Autostart, ExecArgumentQuotingAndEscapes) {
  const struct {
    std::string path;
    std::optional<std::string> in_file;
  } cases[] = {
      {"/usr/lib/tessaron/tessaron", "/usr/lib/tessaron/tessaron"},
      {"/opt/My Apps/tessaron", "\"/opt/My Apps/tessaron\""},
      {"/opt/100%/tessaron", "/opt/100%%/tessaron"},
      // Inside quotes $ ` " \ take a backslash, and every backslash is doubled in the file.
      {"/opt/a$b/tessaron", "\"/opt/a\\\\$b/tessaron\""},
      {"/opt/a\\b/tessaron", "\"/opt/a\\\\\\\\b/tessaron\""},
      {"/opt/say \"hi\"/t", "\"/opt/say \\\\\"hi\\\\\"/t\""},
      {"/opt/it's/t", "\"/opt/it's/t\""},
      {"/opt/Zürich/tessaron", "/opt/Zürich/tessaron"},
      // What an entry cannot carry is refused rather than written wrongly.
      {"/opt/two\nlines/t", std::nullopt},
      {"/opt/tab\there/t", std::nullopt},
      {"/opt/\xff\xfe/t", std::nullopt},
      {"/opt/\xc3/t", std::nullopt},
      {"/opt/\xc0\xaf/t", std::nullopt},  // overlong '/'
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(DesktopExecArgument(c.path), c.in_file) << c.path;
}

TEST(Autostart, EnableWritesAValidEntryThatStartsHidden) {
  TempFolder folder;
  const auto entry = folder / "config/autostart/tessaron.desktop";
  EXPECT_FALSE(IsAutostartEnabled(entry));

  // Paths with reserved characters still give an entry the desktop accepts.
  for (const std::string program :
       {"/usr/lib/tessaron/tessaron", "/opt/My $Apps/`100%`/\"x\"\\y/tessaron"}) {
    SCOPED_TRACE(program);
    ASSERT_TRUE(EnableAutostart(entry, program));
    EXPECT_TRUE(IsAutostartEnabled(entry));
    EXPECT_EQ(Validate(entry), "");
    const std::string text = ReadText(entry);
    EXPECT_EQ(text.rfind("[Desktop Entry]\n", 0), 0u) << text;
    EXPECT_NE(text.find("\nExec=" + *DesktopExecArgument(program) + " /Start\n"), std::string::npos)
        << text;
  }
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(entry.parent_path()), {}), 1)
      << "no temporary file is left beside the entry";

  ASSERT_TRUE(DisableAutostart(entry));
  EXPECT_FALSE(std::filesystem::exists(entry));
  EXPECT_FALSE(IsAutostartEnabled(entry));
  EXPECT_TRUE(DisableAutostart(entry)) << "already off";
}

TEST(Autostart, SwitchedOffByTheDesktopReadsAsOff) {
  TempFolder folder;
  const auto entry = folder / "tessaron.desktop";
  for (const char* line : {"Hidden=true", "X-GNOME-Autostart-enabled=false", "Hidden = true"}) {
    ASSERT_TRUE(EnableAutostart(entry, "/usr/lib/tessaron/tessaron"));
    std::string text = ReadText(entry);
    text.replace(text.find("X-GNOME-Autostart-enabled=true"), 30, line);
    std::ofstream(entry, std::ios::trunc) << text;
    EXPECT_FALSE(IsAutostartEnabled(entry)) << line;
  }
  // The same keys in another group say nothing about the entry.
  std::ofstream(entry, std::ios::app) << "[Desktop Action x]\nHidden=true\n";
  std::string text = ReadText(entry);
  text.replace(text.find("Hidden = true"), 13, "Hidden=false");
  std::ofstream(entry, std::ios::trunc) << text;
  EXPECT_TRUE(IsAutostartEnabled(entry));
}

TEST(Autostart, FailuresLeaveTheOldEntry) {
  TempFolder folder;
  const auto entry = folder / "autostart/tessaron.desktop";
  ASSERT_TRUE(EnableAutostart(entry, "/usr/lib/tessaron/tessaron"));
  const std::string before = ReadText(entry);
  EXPECT_FALSE(EnableAutostart(entry, "relative/tessaron"));
  EXPECT_FALSE(EnableAutostart(entry, "/opt/line\nbreak/tessaron"));
  EXPECT_EQ(ReadText(entry), before);

  // The autostart folder cannot be made: a file stands in its way.
  std::ofstream(folder / "blocked") << "x";
  EXPECT_FALSE(EnableAutostart(folder / "blocked/autostart/tessaron.desktop", "/usr/bin/tessaron"));
  EXPECT_FALSE(EnableAutostart({}, "/usr/bin/tessaron")) << "no home to write into";
  EXPECT_FALSE(IsAutostartEnabled({}));
}

}  // namespace
}  // namespace tessaron::app
