#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "keys/key_buttons.h"
#include "lighting/lighting_record.h"
#include "text/ini_file.h"

namespace tessaron::lighting {

inline constexpr int kUserModeCount = 10;
inline constexpr int kFactoryUserModeFile = 3;
inline constexpr char kUserModeExtension[] = ".userd";

// One entry of a user-mode file: a key's colour and whether it follows the base colour.
struct ColourEntry {
  Colour colour = 0;
  bool follows = false;
};

// "r,g,b" or "r,g,b,flag": missing or unreadable numbers are 0, numbers are clamped to 0..255,
// a flag other than 0 is 1.
ColourEntry ParseColourEntry(std::string_view text);
std::string FormatColour(Colour colour);                     // "r,g,b"
std::string FormatColourEntry(Colour colour, bool follows);  // "r,g,b,flag"

// One of the ten named colour layouts of a profile.
struct UserMode {
  std::string name;
  int tool = 0;
  Colour base_colour = 0;
  Colour paint_colour = 0;
  std::array<ColourEntry, keys::kColourIndexCount> keys{};
};

// The user-mode file of one profile: prefix + number + ".userd". Missing files, sections and keys
// give the defaults (mode 0, name "0", tool 0, black colours, keys red and following).
class UserModeFile {
 public:
  static std::filesystem::path PathFor(const std::string& prefix, int number);

  explicit UserModeFile(std::filesystem::path path) : m_ini(std::move(path)) {}
  const std::filesystem::path& path() const { return m_ini.path(); }
  bool Exists() const;
  // Creates the file with `mode` as user mode 0, the current one, holding the entries of the
  // given colour indices; the other modes and the names stay the defaults. One atomic write;
  // false when the file could not be written.
  bool CreateWith(const UserMode& mode, std::span<const uint8_t> colour_indices);

  // The stored current mode; a value outside 0..9 reads as 0.
  int PresentMode() const;
  bool SetPresentMode(int mode);
  std::string Name(int mode) const;
  // Line breaks and other control characters become spaces, so a name stays one value.
  bool SetName(int mode, std::string_view name);
  UserMode Read(int mode) const;
  // tool, jcolor and color of the mode.
  bool SetTools(int mode, int tool, Colour base_colour, Colour paint_colour);
  bool SetKey(int mode, int colour_index, Colour colour, bool follows);

  static std::string SanitizedName(std::string_view name);

 private:
  text::IniFile m_ini;
};

}  // namespace tessaron::lighting
