#include "app/desktop.h"

#include <gtest/gtest.h>

namespace tessaron::app {
namespace {

TEST(DesktopTest, MinimisedStateByPlatformAndDesktop) {
  struct Case {
    const char* platform;
    const char* desktop;
    bool minimises;
  };
  for (const Case& c : {Case{"xcb", "", true}, Case{"xcb", "i3", true},
                        Case{"wayland", "GNOME", true}, Case{"wayland", "ubuntu:GNOME", true},
                        Case{"wayland", "KDE", true}, Case{"wayland", "Budgie:GNOME", true},
                        Case{"wayland-egl", "XFCE", true}, Case{"wayland", "sway", false},
                        Case{"wayland", "Hyprland", false}, Case{"wayland", "", false},
                        Case{"wayland", "GNOMEish", false}, Case{"offscreen", "GNOME", false}}) {
    EXPECT_EQ(WindowSystemMinimises(c.platform, c.desktop), c.minimises)
        << c.platform << " " << c.desktop;
  }
}

}  // namespace
}  // namespace tessaron::app
