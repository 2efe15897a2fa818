#include "app/paths.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace tessaron::app
