// Per-key colours and the user modes of effect 20.
#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "base/atomic_file.h"
#include "base/result.h"
#include "lighting/lighting.h"

namespace tessaron::lighting {

namespace {

constexpr int kSlotChunk = 54;  // bytes per key-colour request
constexpr int kKeysPerChunk = kSlotChunk / 3;
constexpr int kSendChunks = 8;       // keys 0..143
constexpr int kReadBackChunks = 10;  // the last one overhangs the slot

// nullopt when the file cannot be opened.
std::optional<std::string> ReadWholeFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

UserModeFile Lighting::FileOf(int profile) const {
  return UserModeFile(UserModeFile::PathFor(m_userModePrefix, profile));
}

bool Lighting::Follows(int control_id, int profile) const {
  return m_follow.Get(PaintButtonOfControl(control_id), profile);
}

KeyColourView Lighting::KeyColours() const {
  KeyColourView view;
  view.fill(kShowFace);
  if (!Editable()) return view;
  const int p = current_profile();
  for (int b = 0; b < kPaintButtonCount; ++b) {
    const uint8_t k = ColourIndexOfPaintButton(b);
    view[k] = m_table.Get(p, k);
  }
  return view;
}

PreviewInput Lighting::PreviewInputNow() const {
  if (!Editable()) return PreviewInput::From(m_state);
  return PreviewInput::From(m_state, m_table.Slot(current_profile()));
}

void Lighting::SendSlot(int profile) {
  const auto slot = m_table.Slot(profile);
  const link::Conversation conversation(m_commands.link());
  m_commands.BeginAccess();
  for (int i = 0; i < kSendChunks; ++i) {
    m_commands.WriteKeyColours(slot.data() + kSlotChunk * i, kSlotChunk, kKeysPerChunk * i,
                               profile);
  }
  m_commands.EndAccess();
}

void Lighting::SetPaintingFromMode(const UserMode& mode) {
  m_painting.tool = mode.tool;
  m_painting.base_colour = mode.base_colour;
  m_painting.paint_colour = mode.paint_colour;
  m_state.base_colour = mode.base_colour;
  m_state.paint_colour = mode.paint_colour;
}

bool Lighting::WriteTools() {
  return FileOf(current_profile())
      .SetTools(m_userMode, m_painting.tool, m_painting.base_colour, m_painting.paint_colour);
}

Changes Lighting::FillUserModeList() {
  if (!Editable()) return kChangeNone;
  const UserModeFile file = FileOf(current_profile());
  for (int n = 0; n < kUserModeCount; ++n) m_names[static_cast<size_t>(n)] = file.Name(n);
  return kChangeUserModes;
}

Changes Lighting::LoadUserMode(int profile) {
  if (profile < 0 || profile >= KeyColourTable::kProfiles) return kChangeNone;
  const UserModeFile file = FileOf(profile);
  m_userMode = file.PresentMode();
  const UserMode mode = file.Read(m_userMode);
  SetPaintingFromMode(mode);
  // The G buttons are not loaded: they keep their colour and flag.
  for (int b = 0; b < kPaintButtonCount; ++b) {
    if (b >= kFirstGPaintButton && b != kFnPaintButton) continue;
    const uint8_t k = ColourIndexOfPaintButton(b);
    m_table.Set(profile, k, mode.keys[k].colour);
    m_follow.Set(b, profile, mode.keys[k].follows);
  }
  SendSlot(profile);
  return kChangeWritten | kChangeKeyColours | kChangeUserModes | kChangeState;
}

Changes Lighting::SelectUserMode(int mode) {
  if (!Editable() || mode < 0 || mode >= kUserModeCount) return kChangeNone;
  m_userMode = mode;
  FileOf(current_profile()).SetPresentMode(mode);
  return LoadUserMode(current_profile()) | kChangeFile;
}

Changes Lighting::RenameUserMode(std::string_view text) {
  if (!Editable()) return kChangeNone;
  const std::string name = UserModeFile::SanitizedName(text);
  m_names[static_cast<size_t>(m_userMode)] = name;
  FileOf(current_profile()).SetName(m_userMode, name);
  return kChangeUserModes | kChangeFile;
}

Changes Lighting::PaintKey(int control_id) {
  if (!Editable() || m_state.effect != kUserModeEffect) return kChangeNone;
  const int button = PaintButtonOfControl(control_id);
  if (button < 0) return kChangeNone;
  Colour colour;
  bool follows;
  if (m_painting.tool == 1) {
    colour = m_painting.base_colour;
    follows = true;
  } else if (m_painting.tool == 0) {
    colour = m_painting.paint_colour;
    follows = false;
  } else {
    return kChangeNone;
  }
  const int p = current_profile();
  const uint8_t k = ColourIndexOfPaintButton(button);
  m_follow.Set(button, p, follows);
  const auto rgb = RgbOf(colour);
  const link::Conversation conversation(m_commands.link());
  m_commands.BeginAccess();
  m_commands.WriteKeyColours(rgb.data(), 3, k, p);
  m_commands.EndAccess();
  m_table.Set(p, k, colour);
  FileOf(p).SetKey(m_userMode, k, colour, follows);
  return kChangeWritten | kChangeKeyColours | kChangeFile;
}

Changes Lighting::SetPaintColour(Colour colour) {
  if (!Editable()) return kChangeNone;
  m_painting.paint_colour = colour & 0xFFFFFF;
  WriteTools();
  return kChangeUserModes | kChangeFile;
}

Changes Lighting::SetTool(int tool) {
  if (!Editable()) return kChangeNone;
  m_painting.tool = tool;
  WriteTools();
  return kChangeUserModes | kChangeFile;
}

Changes Lighting::SetBaseColour(Colour colour) {
  colour &= 0xFFFFFF;
  if (!Editable() || colour == m_painting.base_colour) return kChangeNone;
  const int p = current_profile();
  m_painting.base_colour = colour;
  // The record's bytes 9..11 are written below; the state mirrors them so that a later quick
  // read and panel rebuild do not bring back the old base colour.
  m_state.base_colour = colour;
  UserModeFile file = FileOf(p);
  bool g_written = false;
  for (int b = 0; b < kPaintButtonCount; ++b) {
    if (!m_follow.Get(b, p)) continue;
    const uint8_t k = ColourIndexOfPaintButton(b);
    m_table.Set(p, k, colour);
    const bool is_g = b >= kFirstGPaintButton && b != kFnPaintButton;
    if (is_g && g_written) continue;  // the G buttons share one entry
    g_written = g_written || is_g;
    file.SetKey(m_userMode, k, colour, true);
  }
  SendSlot(p);
  const auto rgb = RgbOf(colour);
  LightingWrite({{static_cast<uint16_t>(RecordOffset(p) + record::kBaseColour), rgb}});
  return kChangeWritten | kChangeKeyColours | kChangeUserModes | kChangeState | kChangeFile;
}

void Lighting::RecomputeFollowFlags() {
  for (int p = 0; p < KeyColourTable::kProfiles; ++p) {
    const Colour base = ColourAt(m_records[static_cast<size_t>(p)].base_colour);
    for (int b = 0; b < kPaintButtonCount; ++b) {
      m_follow.Set(b, p, m_table.Get(p, ColourIndexOfPaintButton(b)) == base);
    }
  }
}

unsigned Lighting::ReadBackKeyColours() {
  unsigned complete = 0;
  for (int p = 0; p < KeyColourTable::kProfiles; ++p) {
    const auto slot = m_table.Slot(p);
    complete |= 1u << p;
    for (int i = 0; i < kReadBackChunks; ++i) {
      uint8_t reply[link::kMaxPayload];
      if (!m_commands.ReadKeyColours(reply, kSlotChunk, kKeysPerChunk * i, p).ok()) {
        complete &= ~(1u << p);
        continue;
      }
      const size_t at = static_cast<size_t>(kSlotChunk * i);
      const size_t count = std::min<size_t>(kSlotChunk, slot.size() - at);
      std::memcpy(slot.data() + at, reply, count);
    }
  }
  return complete;
}

void Lighting::SeedMissingUserModeFiles() {
  // Without a file, loading would send the default layout and paint over what the keyboard was
  // given elsewhere (another computer, a restored backup, the command line). So the file starts
  // as the keyboard's own colours instead; only an explicit restore writes the defaults.
  std::vector<int> missing;
  for (int p = 0; p < KeyColourTable::kProfiles; ++p) {
    if (!FileOf(p).Exists()) missing.push_back(p);
  }
  if (missing.empty()) return;
  const unsigned read = ReadBackKeyColours();
  ReadRecords();
  std::vector<uint8_t> indices;
  for (int b = 0; b < kPaintButtonCount; ++b) {
    const uint8_t k = ColourIndexOfPaintButton(b);
    if (std::find(indices.begin(), indices.end(), k) == indices.end()) indices.push_back(k);
  }
  for (const int p : missing) {
    if ((read & (1u << p)) == 0) continue;  // what the keyboard holds is unknown: keep nothing
    const LightingRecord& record = m_records[static_cast<size_t>(p)];
    UserMode mode;
    mode.base_colour = ColourAt(record.base_colour);
    mode.paint_colour = ColourAt(record.paint_colour);
    for (const uint8_t k : indices) {
      const Colour colour = m_table.Get(p, k);
      mode.keys[k] = {colour, colour == mode.base_colour};
    }
    FileOf(p).CreateWith(mode, indices);
  }
}

Changes Lighting::RestoreUserModes(int profile) {
  if (profile < 0 || profile >= KeyColourTable::kProfiles) return kChangeNone;
  // A missing factory file gives an empty file, which reads as the defaults.
  const std::filesystem::path path = UserModeFile::PathFor(m_userModePrefix, profile);
  // The user's layouts stay in a file of their own, for the menu's way back.
  if (std::optional<std::string> mine = ReadWholeFile(path)) {
    if (!WriteFileAtomically(KeptUserModesPath(profile), *mine)) return kChangeNone;
  }
  const std::string factory =
      ReadWholeFile(UserModeFile::PathFor(m_factoryPrefix, kFactoryUserModeFile)).value_or("");
  WriteFileAtomically(path, factory);
  Changes changes = kChangeFile;
  if (profile == current_profile()) changes |= FillUserModeList();
  return changes | LoadUserMode(profile);
}

std::filesystem::path Lighting::KeptUserModesPath(int profile) const {
  std::filesystem::path path = UserModeFile::PathFor(m_userModePrefix, profile);
  path += ".bak";
  return path;
}

Changes Lighting::BringBackUserModes(int profile) {
  if (profile < 0 || profile >= KeyColourTable::kProfiles) return kChangeNone;
  const std::filesystem::path path = UserModeFile::PathFor(m_userModePrefix, profile);
  const std::optional<std::string> kept = ReadWholeFile(KeptUserModesPath(profile));
  if (!kept) return kChangeNone;
  // A swap: what the bring-back replaces can be brought back the same way.
  const std::string current = ReadWholeFile(path).value_or("");
  if (!WriteFileAtomically(path, *kept)) return kChangeNone;
  WriteFileAtomically(KeptUserModesPath(profile), current);
  Changes changes = kChangeFile;
  if (profile == current_profile()) changes |= FillUserModeList();
  return changes | LoadUserMode(profile);
}

void Lighting::TakePaintingColoursFromState() {
  m_painting.base_colour = m_state.base_colour;
  m_painting.paint_colour = m_state.paint_colour;
}

}  // namespace tessaron::lighting
