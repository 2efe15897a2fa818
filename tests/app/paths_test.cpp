#include "app/paths.h"

#include <gtest/gtest.h>

#include <fstream>

namespace tessaron::app {
namespace {

TEST(ProgramPaths, DerivedFromTheExecutableFolder) {
  const auto p = ProgramPaths::FromExecutable("/opt/t/tessaron", "/home/u/Documents");
  EXPECT_EQ(p.executable_name, "tessaron");
  EXPECT_EQ(p.main_skin, "/opt/t/Skins/Main.ini");
  EXPECT_EQ(p.key_colour_prefix.string() + "2.userd", "/opt/t/Skins/UserDengColor_2.userd");
  EXPECT_EQ(p.package_dir, "/opt/t/Package");
  EXPECT_EQ(p.help_dir / "index.html", "/opt/t/Help/index.html");
  EXPECT_EQ(p.lighting_settings, "/home/u/Documents/Tessaron_09A/wskb.ini");
}

TEST(DocumentsDir, FollowsTheUserDirsRules) {
  const auto dir =
      std::filesystem::temp_directory_path() /
      ("documents_test_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
  std::filesystem::create_directories(dir / "config");
  struct Case {
    const char* what;
    std::optional<std::string> variable;  // XDG_DOCUMENTS_DIR in the environment
    std::optional<std::string> file;      // user-dirs.dirs, when there is one
    std::filesystem::path expected;
  };
  const Case cases[] = {
      {"the environment wins", "/data/docs", "XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n", "/data/docs"},
      {"relative to home", std::nullopt,
       "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
       "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n",
       "/home/u/Dokumente"},
      {"absolute, unquoted, indented", std::nullopt, "  XDG_DOCUMENTS_DIR=/srv/u docs\r\n",
       "/srv/u docs"},
      {"home itself", std::nullopt, "XDG_DOCUMENTS_DIR=\"$HOME/\"\n", "/home/u"},
      {"a value the rules do not allow", std::nullopt, "XDG_DOCUMENTS_DIR=\"docs\"\n",
       "/home/u/Documents"},
      {"no such line", std::nullopt, "XDG_MUSIC_DIR=\"$HOME/Music\"\n", "/home/u/Documents"},
      {"no file", std::nullopt, std::nullopt, "/home/u/Documents"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(dir / "config" / "user-dirs.dirs");
    if (c.file) std::ofstream(dir / "config" / "user-dirs.dirs") << *c.file;
    const auto environment = [&](const char* name) -> std::optional<std::string> {
      if (std::string_view(name) == "XDG_DOCUMENTS_DIR") return c.variable;
      if (std::string_view(name) == "HOME") return "/home/u";
      if (std::string_view(name) == "XDG_CONFIG_HOME") return (dir / "config").string();
      return std::nullopt;
    };
    EXPECT_EQ(DocumentsDir(environment), c.expected);
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace tessaron::app
