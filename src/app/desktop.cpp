#include "app/desktop.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

namespace tessaron::app {

namespace {

std::string Lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  return out;
}

}  // namespace

bool WindowSystemMinimises(std::string_view platform, std::string_view current_desktop) {
  if (platform == "xcb") return true;
  if (platform != "wayland" && platform.substr(0, 8) != "wayland-") return false;
  // Desktops whose Wayland compositors keep minimised windows in a task bar or dock.
  static constexpr std::array<std::string_view, 13> kMinimising = {
      "gnome", "kde",      "xfce",   "lxqt",   "cinnamon", "mate", "budgie",
      "unity", "pantheon", "deepin", "cosmic", "wayfire",  "labwc"};
  size_t start = 0;
  while (start <= current_desktop.size()) {
    const size_t end = std::min(current_desktop.find(':', start), current_desktop.size());
    const std::string name = Lower(current_desktop.substr(start, end - start));
    for (std::string_view known : kMinimising) {
      if (name == known || (known == "budgie" && name.rfind("budgie", 0) == 0)) return true;
    }
    start = end + 1;
  }
  return false;
}

}  // namespace tessaron::app
