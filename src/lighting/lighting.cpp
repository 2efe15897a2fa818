#include "lighting/lighting.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "base/result.h"
#include "base/trace.h"

namespace tessaron::lighting {

namespace {

constexpr char kKeyColourSection[] = "KEYCOLOR";
constexpr char kPanelSwitchKey[] = "DengCheck";

uint16_t At(int profile, uint16_t field) {
  return static_cast<uint16_t>(RecordOffset(profile) + field);
}

}  // namespace

Lighting::Lighting(link::CommandSet& commands, std::function<int()> current_profile,
                   std::filesystem::path wskb_ini, std::string user_mode_prefix,
                   std::string factory_prefix)
    : m_commands(commands),
      m_currentProfile(std::move(current_profile)),
      m_wskb(std::move(wskb_ini)),
      m_userModePrefix(std::move(user_mode_prefix)),
      m_factoryPrefix(factory_prefix.empty() ? m_userModePrefix : std::move(factory_prefix)) {}

Lighting::~Lighting() = default;

bool Lighting::Editable() const {
  const int p = current_profile();
  return p >= 0 && p < kLightingProfiles;
}

const LightingRecord& Lighting::record(int profile) const {
  return m_records[static_cast<size_t>(std::clamp(profile, 0, kLightingProfiles - 1))];
}

Status Lighting::ReadQuick() { return Read(false); }
Status Lighting::ReadFull() { return Read(true); }

Status Lighting::Read(bool full) {
  m_effects.Clear();
  m_menu = EffectMenu();
  m_keyboardProfile = -1;
  // The device block and the records read as one: both say which profile is active.
  const link::Conversation conversation(m_commands.link());
  uint8_t block[link::kDeviceBlockSize];
  if (Status read = m_commands.ReadDeviceBlock(block); !read.ok()) return read;
  m_keyboardProfile = block[link::kDeviceBlockActiveProfile];
  std::memcpy(m_effects.ids.data(), block + link::kDeviceBlockEffects, EffectList::kSlots);
  m_menu = EffectMenu(m_effects);

  m_commands.BeginAccess();
  if (full && m_effects.Contains(kUserModeEffect)) {
    SeedMissingUserModeFiles();
    // The default mode has no user modes of its own; its slot is never loaded.
    if (Editable()) {
      FillUserModeList();
      LoadUserMode(current_profile());
    }
    ReadBackKeyColours();
  }
  ReadRecords();
  m_commands.EndAccess();

  if (Editable()) StateFromRecord(m_records[static_cast<size_t>(current_profile())], full);
  m_state.panel_switch = m_wskb.GetInt(kKeyColourSection, kPanelSwitchKey, 0) == 1;
  if (trace::Enabled(trace::Category::kLighting)) {
    trace::Message(trace::Category::kLighting,
                   std::string(full ? "full" : "quick") + " read: profile " +
                       std::to_string(current_profile()) + ", effect " +
                       std::to_string(m_state.effect) +
                       (m_state.panel_switch ? ", panel on" : ", panel off"));
  }
  return Reason::kOk;
}

void Lighting::ReadRecords() {
  for (int p = 0; p < kLightingProfiles; ++p) {
    uint8_t reply[link::kMaxPayload];
    // A failed read keeps the record we had rather than whatever a reply buffer held.
    if (!m_commands.ReadSettings(reply, link::kMaxPayload, RecordOffset(p)).ok()) continue;
    std::memcpy(&m_records[static_cast<size_t>(p)], reply, sizeof(LightingRecord));
  }
}

void Lighting::StateFromRecord(const LightingRecord& r, bool with_colours) {
  m_state.effect = r.effect;
  m_state.brightness = r.brightness;
  m_state.speed = r.speed;
  m_state.direction = r.direction;
  m_state.four_colour = r.four_colour <= 3 ? r.four_colour : 0;
  m_state.report_rate = std::min<int>(r.report_rate, 3);
  m_state.colour = ColourAt(r.colour);
  m_state.multicolour = r.multicolour != 0;
  if (with_colours) {
    m_state.base_colour = ColourAt(r.base_colour);
    m_state.paint_colour = ColourAt(r.paint_colour);
  }
}

void Lighting::LightingWrite(std::initializer_list<Field> fields) {
  // The fields point at the caller's bytes: a write that runs later takes copies.
  std::vector<std::pair<uint16_t, std::vector<uint8_t>>> copies;
  copies.reserve(fields.size());
  for (const Field& f : fields)
    copies.emplace_back(f.offset, std::vector(f.bytes.begin(), f.bytes.end()));
  auto write = [&commands = m_commands, copies = std::move(copies)] {
    const link::Conversation conversation(commands.link());
    commands.BeginAccess();
    for (const auto& [offset, bytes] : copies) {
      if (trace::Enabled(trace::Category::kLighting)) {
        trace::Report(trace::Category::kLighting,
                      "write settings at " + std::to_string(offset) + ":", bytes.data(),
                      bytes.size());
      }
      commands.WriteSettings(bytes.data(), static_cast<int>(bytes.size()), offset);
    }
    commands.EndAccess();
  };
  if (m_writeRunner) {
    m_writeRunner(std::move(write));
  } else {
    write();
  }
}

Changes Lighting::SelectEffect(int menu_position) {
  if (!Editable()) return kChangeNone;
  const int effect = m_menu.IdAt(menu_position);
  if (effect == 0) return kChangeNone;
  const int p = current_profile();
  const EffectParams& params = ParamsOf(effect);
  Changes changes = kChangeState | kChangePreviewRestart;
  if (params.listed) {
    const uint8_t id = static_cast<uint8_t>(effect);
    const uint8_t flag = m_state.multicolour ? 1 : 0;
    if (params.writes_multicolour) {
      LightingWrite(
          {{At(p, record::kEffect), {&id, 1}}, {At(p, record::kMulticolour), {&flag, 1}}});
    } else {
      LightingWrite({{At(p, record::kEffect), {&id, 1}}});
    }
    changes |= kChangeWritten;
  }
  // An unlisted id is kept as selected: it has no controls and no preview, and the panel shows
  // what the user picked.
  m_state.effect = effect;
  if (effect == kUserModeEffect) changes |= kChangeKeyColours;
  return changes;
}

Changes Lighting::SetBrightness(int slider_position) {
  if (!Editable() || slider_position == m_state.brightness) return kChangeNone;
  m_state.brightness = slider_position;
  const uint8_t value = static_cast<uint8_t>(slider_position);
  LightingWrite({{At(current_profile(), record::kBrightness), {&value, 1}}});
  return kChangeState | kChangeWritten;
}

Changes Lighting::SetSpeed(int slider_position) {
  const int speed = 24 - slider_position;
  if (!Editable() || speed == m_state.speed) return kChangeNone;
  m_state.speed = speed;
  const uint8_t value = static_cast<uint8_t>(speed);
  LightingWrite({{At(current_profile(), record::kSpeed), {&value, 1}}});
  return kChangeState | kChangeWritten;
}

Changes Lighting::SetDirection(DirectionButton button) {
  if (!Editable()) return kChangeNone;
  const uint8_t value = button == DirectionButton::kFirst ? kDirectionFirst : kDirectionSecond;
  m_state.direction = value;
  LightingWrite({{At(current_profile(), record::kDirection), {&value, 1}}});
  return kChangeState | kChangeWritten;
}

Changes Lighting::SetFourColour(int choice) {
  if (!Editable()) return kChangeNone;
  m_state.four_colour = choice;
  const uint8_t value = static_cast<uint8_t>(choice);
  LightingWrite({{At(current_profile(), record::kFourColour), {&value, 1}}});
  return kChangeState | kChangeWritten;
}

Changes Lighting::SetReportRate(int choice) {
  if (!Editable()) return kChangeNone;
  m_state.report_rate = choice;
  const uint8_t value = static_cast<uint8_t>(choice);
  LightingWrite({{At(current_profile(), record::kReportRate), {&value, 1}}});
  return kChangeState | kChangeWritten;
}

Changes Lighting::SetColour(Colour colour) {
  if (!Editable()) return kChangeNone;
  m_state.colour = colour & 0xFFFFFF;
  m_state.multicolour = false;
  const uint8_t off = 0;
  const auto rgb = RgbOf(colour);
  const int p = current_profile();
  LightingWrite({{At(p, record::kMulticolour), {&off, 1}}, {At(p, record::kColour), rgb}});
  return kChangeState | kChangeWritten | kChangeAllKeysColour;
}

Changes Lighting::ToggleMulticolour() {
  if (!Editable()) return kChangeNone;
  m_state.multicolour = !m_state.multicolour;
  const uint8_t value = m_state.multicolour ? 1 : 0;
  LightingWrite({{At(current_profile(), record::kMulticolour), {&value, 1}}});
  return kChangeState | kChangeWritten;
}

Changes Lighting::RestoreDefaults() {
  if (!Editable()) return kChangeNone;
  const int p = current_profile();
  Changes changes = kChangeState | kChangeWritten | kChangePreviewRestart;
  const int position = m_menu.PositionOf(1);
  if (position >= 0) changes |= SelectEffect(position);
  if (m_effects.Contains(kUserModeEffect)) changes |= RestoreUserModes(p);
  LightingWrite({{RecordOffset(p), kDefaultLightingRecord}});
  // The state takes what was just written, so that the next slider move is compared with the
  // keyboard's values and not with those from before the restore.
  LightingRecord written{};
  std::memcpy(&written, kDefaultLightingRecord.data(), kDefaultLightingRecord.size());
  StateFromRecord(written, /*with_colours=*/false);
  return changes;
}

bool Lighting::SetPanelSwitch(bool on) {
  m_state.panel_switch = on;
  return m_wskb.SetString(kKeyColourSection, kPanelSwitchKey, on ? "1" : "0");
}

}  // namespace tessaron::lighting
