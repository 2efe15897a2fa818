#pragma once

#include <string_view>

namespace tessaron::app {

// Whether the window system gives a window a minimised state the user can bring it back from.
// X11 window managers do. On Wayland a client cannot ask: tiling compositors (sway and the other
// wlroots tilers) have no minimised state at all, and a minimise request there changes nothing.
// So Wayland counts as minimising only on desktops known to have one (from XDG_CURRENT_DESKTOP,
// a colon-separated list); `platform` is Qt's platform name ("xcb", "wayland", ...).
bool WindowSystemMinimises(std::string_view platform, std::string_view current_desktop);

}  // namespace tessaron::app
