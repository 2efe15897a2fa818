#include "focus/focus_source.h"

namespace tessaron::focus {

SourceKind ChooseSource(const EnvironmentLookup& environment) {
  if (const auto forced = environment("TESSARON_FOCUS_SOURCE")) {
    if (*forced == "x11") return SourceKind::kX11;
    if (*forced == "sway") return SourceKind::kSway;
    if (*forced == "kwin") return SourceKind::kKWin;
    return SourceKind::kNone;
  }
  const bool wayland = environment("WAYLAND_DISPLAY").has_value() ||
                       environment("XDG_SESSION_TYPE").value_or("") == "wayland";
  if (wayland) {
    if (environment("SWAYSOCK")) return SourceKind::kSway;
    // A colon-separated list, "KDE" on Plasma.
    const std::string desktop = ":" + environment("XDG_CURRENT_DESKTOP").value_or("") + ":";
    if (desktop.find(":KDE:") != std::string::npos) return SourceKind::kKWin;
    return SourceKind::kNone;
  }
  if (environment("DISPLAY")) return SourceKind::kX11;
  return SourceKind::kNone;
}

std::string_view SourceName(SourceKind kind) {
  switch (kind) {
    case SourceKind::kX11:
      return "x11";
    case SourceKind::kSway:
      return "sway";
    case SourceKind::kKWin:
      return "kwin";
    case SourceKind::kNone:
      break;
  }
  return "none";
}

}  // namespace tessaron::focus
