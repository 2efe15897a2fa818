#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tessaron::app {

// The user setting "start with the desktop session": an XDG autostart entry that starts the
// program hidden in the notification area ("/Start"). The entry is this user's own file; the
// desktop's session settings may switch it off in place (Hidden=true), which reads as off here.

// $XDG_CONFIG_HOME/autostart/tessaron.desktop; ~/.config when XDG_CONFIG_HOME is unset, empty or
// relative (the base directory rules say to ignore relative paths). Empty when neither is usable.
std::filesystem::path AutostartEntryPath(const char* xdg_config_home, const char* home);
std::filesystem::path AutostartEntryPath();  // from the environment

bool IsAutostartEnabled(const std::filesystem::path& entry);
// Writes the entry atomically (creating the autostart folder), starting `executable` with
// "/Start". False when the path cannot be written into an entry (control characters, not UTF-8)
// or the file cannot be written; an existing entry is then left as it was.
bool EnableAutostart(const std::filesystem::path& entry, const std::filesystem::path& executable);
// Removes the entry; true when it is gone (also when there was none).
bool DisableAutostart(const std::filesystem::path& entry);

// The entry's text for an executable; nullopt when the path cannot be written into one.
std::optional<std::string> AutostartEntryText(const std::filesystem::path& executable);
// One argument of a desktop entry's Exec key as it appears in the file: quoted where it holds a
// reserved character, '%' doubled, then the string escapes of the file applied.
std::optional<std::string> DesktopExecArgument(std::string_view argument);

}  // namespace tessaron::app
