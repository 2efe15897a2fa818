#include "lighting/user_mode_file.h"

#include <algorithm>
#include <charconv>
#include <string>
#include <system_error>

#include "base/atomic_file.h"

namespace tessaron::lighting {

namespace {

constexpr char kPresentSection[] = "PRESENTMODE";
constexpr char kPresentKey[] = "mode";
constexpr char kNameSection[] = "MODENAME";
constexpr char kToolKey[] = "tool";
constexpr char kBaseKey[] = "jcolor";
constexpr char kPaintKey[] = "color";
constexpr char kDefaultKeyEntry[] = "255,0,0,1";
constexpr char kDefaultColour[] = "0,0,0";

std::string ModeSection(int mode) { return "Mode" + std::to_string(mode); }

// The leading optional sign and digits of a field; 0 when there are none.
long ParseField(std::string_view field) {
  size_t i = 0;
  while (i < field.size() && (field[i] == ' ' || field[i] == '\t')) ++i;
  if (i < field.size() && field[i] == '+') ++i;
  long value = 0;
  const auto [end, error] = std::from_chars(field.data() + i, field.data() + field.size(), value);
  (void)end;
  if (error == std::errc::result_out_of_range) return field[i] == '-' ? 0 : 255;
  return error == std::errc() ? value : 0;
}

uint8_t ClampByte(long value) { return static_cast<uint8_t>(std::clamp(value, 0L, 255L)); }

}  // namespace

ColourEntry ParseColourEntry(std::string_view text) {
  long numbers[4] = {0, 0, 0, 0};
  for (int n = 0; n < 4; ++n) {
    const size_t comma = text.find(',');
    numbers[n] = ParseField(text.substr(0, comma));
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  return {MakeColour(ClampByte(numbers[0]), ClampByte(numbers[1]), ClampByte(numbers[2])),
          numbers[3] != 0};
}

std::string FormatColour(Colour colour) {
  return std::to_string(RedOf(colour)) + "," + std::to_string(GreenOf(colour)) + "," +
         std::to_string(BlueOf(colour));
}

std::string FormatColourEntry(Colour colour, bool follows) {
  return FormatColour(colour) + (follows ? ",1" : ",0");
}

std::filesystem::path UserModeFile::PathFor(const std::string& prefix, int number) {
  return std::filesystem::path(prefix + std::to_string(number) + kUserModeExtension);
}

int UserModeFile::PresentMode() const {
  const int mode = m_ini.GetInt(kPresentSection, kPresentKey, 0);
  return mode >= 0 && mode < kUserModeCount ? mode : 0;
}

bool UserModeFile::SetPresentMode(int mode) {
  return m_ini.SetString(kPresentSection, kPresentKey, std::to_string(mode));
}

std::string UserModeFile::Name(int mode) const {
  return m_ini.GetString(kNameSection, std::to_string(mode), "0");
}

std::string UserModeFile::SanitizedName(std::string_view name) {
  std::string text(name);
  for (char& c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
  }
  return text;
}

bool UserModeFile::SetName(int mode, std::string_view name) {
  return m_ini.SetString(kNameSection, std::to_string(mode), SanitizedName(name));
}

UserMode UserModeFile::Read(int mode) const {
  UserMode m;
  const std::string section = ModeSection(mode);
  m.name = Name(mode);
  m.tool = m_ini.GetInt(section, kToolKey, 0);
  m.base_colour = ParseColourEntry(m_ini.GetString(section, kBaseKey, kDefaultColour)).colour;
  m.paint_colour = ParseColourEntry(m_ini.GetString(section, kPaintKey, kDefaultColour)).colour;
  for (int k = 0; k < keys::kColourIndexCount; ++k) {
    m.keys[static_cast<size_t>(k)] =
        ParseColourEntry(m_ini.GetString(section, std::to_string(k), kDefaultKeyEntry));
  }
  return m;
}

bool UserModeFile::SetTools(int mode, int tool, Colour base_colour, Colour paint_colour) {
  const std::string section = ModeSection(mode);
  bool ok = m_ini.SetString(section, kToolKey, std::to_string(tool));
  ok = m_ini.SetString(section, kBaseKey, FormatColour(base_colour)) && ok;
  return m_ini.SetString(section, kPaintKey, FormatColour(paint_colour)) && ok;
}

bool UserModeFile::Exists() const {
  std::error_code error;
  return std::filesystem::exists(m_ini.path(), error);
}

bool UserModeFile::CreateWith(const UserMode& mode, std::span<const uint8_t> colour_indices) {
  std::string text = std::string("[") + kPresentSection + "]\n" + kPresentKey + "=0\n[" +
                     ModeSection(0) + "]\n" + kToolKey + "=" + std::to_string(mode.tool) + "\n" +
                     kBaseKey + "=" + FormatColour(mode.base_colour) + "\n" + kPaintKey + "=" +
                     FormatColour(mode.paint_colour) + "\n";
  for (const uint8_t k : colour_indices) {
    if (k >= mode.keys.size()) continue;
    text += std::to_string(k) + "=" + FormatColourEntry(mode.keys[k].colour, mode.keys[k].follows) +
            "\n";
  }
  return WriteFileAtomically(m_ini.path(), text);
}

bool UserModeFile::SetKey(int mode, int colour_index, Colour colour, bool follows) {
  return m_ini.SetString(ModeSection(mode), std::to_string(colour_index),
                         FormatColourEntry(colour, follows));
}

}  // namespace tessaron::lighting
