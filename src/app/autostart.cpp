#include "app/autostart.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <system_error>

#include "base/atomic_file.h"

#ifndef TESSARON_APP_ID
#  define TESSARON_APP_ID "tessaron"
#endif

namespace tessaron::app {

namespace {

constexpr std::string_view kEntryName = "tessaron.desktop";
constexpr std::string_view kGroup = "[Desktop Entry]";

bool IsValidUtf8WithoutControls(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7F) return false;
    size_t extra = 0;
    uint32_t code = c;
    if (c >= 0x80) {
      if ((c & 0xE0) == 0xC0) {
        extra = 1;
        code = c & 0x1F;
      } else if ((c & 0xF0) == 0xE0) {
        extra = 2;
        code = c & 0x0F;
      } else if ((c & 0xF8) == 0xF0) {
        extra = 3;
        code = c & 0x07;
      } else {
        return false;
      }
    }
    if (i + extra >= text.size()) return false;
    for (size_t k = 1; k <= extra; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code = (code << 6) | (next & 0x3F);
    }
    // Overlong forms, surrogates and code points past U+10FFFF are not UTF-8.
    constexpr uint32_t kMinimum[] = {0, 0x80, 0x800, 0x10000};
    if (code < kMinimum[extra] || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) {
      return false;
    }
    if (code >= 0x80 && code < 0xA0) return false;  // C1 controls
    i += extra + 1;
  }
  return true;
}

// The key's value in the entry's main group, without surrounding blanks; empty when absent.
std::string ReadKey(const std::filesystem::path& entry, std::string_view key) {
  std::ifstream in(entry);
  std::string line;
  bool in_group = false;
  std::string value;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line.front() == '[') {
      in_group = line == kGroup;
      continue;
    }
    if (!in_group) continue;
    const size_t equals = line.find('=');
    if (equals == std::string::npos) continue;
    std::string name = line.substr(0, equals);
    while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.pop_back();
    if (name != key) continue;
    value = line.substr(equals + 1);
    const size_t first = value.find_first_not_of(" \t");
    value = first == std::string::npos ? std::string() : value.substr(first);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.pop_back();
  }
  return value;
}

}  // namespace

std::filesystem::path AutostartEntryPath(const char* xdg_config_home, const char* home) {
  std::filesystem::path config;
  if (xdg_config_home != nullptr && *xdg_config_home == '/') {
    config = xdg_config_home;
  } else if (home != nullptr && *home == '/') {
    config = std::filesystem::path(home) / ".config";
  } else {
    return {};
  }
  return config / "autostart" / kEntryName;
}

std::filesystem::path AutostartEntryPath() {
  return AutostartEntryPath(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"));
}

std::optional<std::string> DesktopExecArgument(std::string_view argument) {
  if (argument.empty() || !IsValidUtf8WithoutControls(argument)) return std::nullopt;
  constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";
  constexpr std::string_view kEscapedInQuotes = "\"`$\\";
  const bool quote = argument.find_first_of(kReserved) != std::string_view::npos;
  std::string exec;
  if (quote) exec += '"';
  for (const char c : argument) {
    if (quote && kEscapedInQuotes.find(c) != std::string_view::npos) exec += '\\';
    exec += c;
    if (c == '%') exec += '%';
  }
  if (quote) exec += '"';
  // The Exec value is itself a string value of the file, whose only escape a path can need is
  // the backslash.
  std::string value;
  for (const char c : exec) {
    if (c == '\\') value += '\\';
    value += c;
  }
  return value;
}

std::optional<std::string> AutostartEntryText(const std::filesystem::path& executable) {
  if (!executable.is_absolute()) return std::nullopt;
  const std::optional<std::string> program = DesktopExecArgument(executable.string());
  if (!program) return std::nullopt;
  std::string text;
  text += kGroup;
  text += "\nType=Application\n";
  text += "Name=Tessaron\n";
  text += "Comment=Keeps the keyboard program in the notification area\n";
  text += "Exec=" + *program + " /Start\n";
  text += "Icon=" TESSARON_APP_ID "\n";
  text += "Terminal=false\n";
  text += "X-GNOME-Autostart-enabled=true\n";
  return text;
}

bool IsAutostartEnabled(const std::filesystem::path& entry) {
  std::error_code error;
  if (entry.empty() || !std::filesystem::is_regular_file(entry, error)) return false;
  return ReadKey(entry, "Hidden") != "true" &&
         ReadKey(entry, "X-GNOME-Autostart-enabled") != "false";
}

bool EnableAutostart(const std::filesystem::path& entry, const std::filesystem::path& executable) {
  if (entry.empty()) return false;
  const std::optional<std::string> text = AutostartEntryText(executable);
  if (!text) return false;
  std::error_code error;
  std::filesystem::create_directories(entry.parent_path(), error);
  if (error) return false;
  return WriteFileAtomically(entry, *text);
}

bool DisableAutostart(const std::filesystem::path& entry) {
  if (entry.empty()) return false;
  std::error_code error;
  std::filesystem::remove(entry, error);
  return !error;
}

}  // namespace tessaron::app
