#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "base/result.h"
#include "lighting/effects.h"
#include "lighting/key_colour_table.h"
#include "lighting/lighting_record.h"
#include "lighting/lighting_state.h"
#include "lighting/preview.h"
#include "lighting/user_mode_file.h"
#include "link/commands.h"
#include "text/ini_file.h"

namespace tessaron::lighting {

// What an operation changed, so the panel refreshes only that. Zero: nothing happened.
enum Change : uint32_t {
  kChangeNone = 0,
  kChangeWritten = 1u << 0,         // something was sent to the keyboard
  kChangeState = 1u << 1,           // LightingState changed: refresh the lighting controls
  kChangeKeyColours = 1u << 2,      // per-key colours changed: redraw from KeyColours()
  kChangeAllKeysColour = 1u << 3,   // every on-screen key takes state().colour
  kChangeUserModes = 1u << 4,       // user-mode names, the current mode or the painting state
  kChangePreviewRestart = 1u << 5,  // an effect was selected: PreviewEngine::SelectEffect
  kChangeFile = 1u << 6,            // a user-mode file or wskb.ini was written
};
using Changes = uint32_t;

enum class DirectionButton { kFirst, kSecond };

// The lighting model of the keyboard: the host copy of the three lighting records, the state of
// the current profile, the effects on offer, the per-key colours and the user modes of effect 20.
// Every setter writes to the keyboard at once as one lighting write (BeginAccess, WriteSettings...,
// EndAccess) whose results are not examined, and does nothing at all in the default mode
// (current profile 3). Never shows anything. Not thread-safe: one thread at a time.
class Lighting {
 public:
  // current_profile: the profile being edited, 0..2, or 3 for the default mode; owned by the
  // caller and asked at every operation. wskb_ini: the per-user lighting settings file.
  // user_mode_prefix: the user-mode files are prefix + "0".."2" + ".userd"; the factory set is
  // factory_prefix + "3.userd" (by default beside them; an installed program's folder is not the
  // user's to write).
  Lighting(link::CommandSet& commands, std::function<int()> current_profile,
           std::filesystem::path wskb_ini, std::string user_mode_prefix,
           std::string factory_prefix = {});
  ~Lighting();

  // Where the keyboard writes go: the runner is handed each write, to run it in order after
  // those before (the keyboard worker); without one each setter writes at once. The state the
  // setters return is the model's either way.
  using WriteRunner = std::function<void(std::function<void()> write)>;
  void SetWriteRunner(WriteRunner runner) { m_writeRunner = std::move(runner); }

  // ---- Reads. The device block's failure when it cannot be read (the effect list is then
  // empty). Device block, the three records, the state of the current profile and DengCheck.
  Status ReadQuick();
  // As ReadQuick; when effect 20 is offered also the user-mode list, the current user mode and
  // the per-key colours of all profiles; the state also takes the base and paint colours.
  Status ReadFull();

  // ---- State for the panel.
  int current_profile() const { return m_currentProfile(); }
  // The keyboard's active profile (device block byte 10) as the last read found it: 0..2, 3 or
  // more for its default profile; -1 when the last read could not read the device block.
  int keyboard_profile() const { return m_keyboardProfile; }
  const LightingState& state() const { return m_state; }
  const EffectList& effect_list() const { return m_effects; }
  const EffectMenu& effect_menu() const { return m_menu; }
  const LightingRecord& record(int profile) const;
  const PaintingState& painting() const { return m_painting; }
  int current_user_mode() const { return m_userMode; }
  const std::array<std::string, kUserModeCount>& user_mode_names() const { return m_names; }
  const KeyColourTable& key_colour_table() const { return m_table; }
  bool Follows(int control_id, int profile) const;
  // The report-rate button (0..3) to show selected.
  int ReportRateButton() const { return m_state.report_rate; }
  // Show key colours: the per-key colours of the current profile for every colour index that a
  // key, G or Fn button carries; kShowFace for the rest, and everywhere in the default mode.
  KeyColourView KeyColours() const;
  // What the preview engine needs now: the state and, outside the default mode, the per-key
  // colours of the current profile.
  PreviewInput PreviewInputNow() const;

  // ---- Lighting controls.
  Changes SelectEffect(int menu_position);
  Changes SetBrightness(int slider_position);  // 0..24
  Changes SetSpeed(int slider_position);       // 0..24; the speed becomes 24 - position
  Changes SetDirection(DirectionButton button);
  Changes SetFourColour(int choice);  // 0..3
  Changes SetReportRate(int choice);  // 0..3
  Changes SetColour(Colour colour);   // also clears the multicolour flag
  Changes ToggleMulticolour();
  // Repaints the keys that follow the base colour, sends the slot, writes record bytes 9..11.
  Changes SetBaseColour(Colour colour);
  // Effect 1, the default record, the factory user modes; the state shows the written values.
  Changes RestoreDefaults();
  // Persists DengCheck; false when wskb.ini could not be written.
  bool SetPanelSwitch(bool on);

  // ---- User modes and per-key colours (effect 20).
  Changes LoadUserMode(int profile);
  Changes SelectUserMode(int mode);
  Changes RenameUserMode(std::string_view text);
  // A click on a key, G or Fn button; acts only while effect 20 is selected.
  Changes PaintKey(int control_id);
  Changes SetPaintColour(Colour colour);
  Changes SetTool(int tool);
  Changes FillUserModeList();
  // Replaces the profile's ten layouts with the factory ones; the file they were in is kept
  // beside it (KeptUserModesPath) until the next restore.
  Changes RestoreUserModes(int profile);
  // Swaps the profile's layouts with those the last restore kept, and loads them; kChangeNone
  // when none were kept.
  Changes BringBackUserModes(int profile);
  std::filesystem::path KeptUserModesPath(int profile) const;
  // Flags become 1 exactly where a key's colour equals its profile's recorded base colour.
  void RecomputeFollowFlags();
  // Reads the per-key colours of profiles 0..2 into the host table (inside an open bracket);
  // bit p of the result is set when every read of profile p succeeded.
  unsigned ReadBackKeyColours();
  // Build panel: the painting colours take the state's base and paint colours.
  void TakePaintingColoursFromState();
  // The painting colours as the user left them; nothing is written.
  void KeepPaintingColours(Colour paint, Colour base) {
    m_painting.paint_colour = paint;
    m_painting.base_colour = base;
  }

 private:
  struct Field {
    uint16_t offset;
    std::span<const uint8_t> bytes;
  };

  link::CommandSet& m_commands;
  WriteRunner m_writeRunner;
  std::function<int()> m_currentProfile;
  text::IniFile m_wskb;
  std::string m_userModePrefix;
  std::string m_factoryPrefix;

  std::array<LightingRecord, kLightingProfiles> m_records{};
  LightingState m_state;
  EffectList m_effects;
  EffectMenu m_menu;
  int m_keyboardProfile = -1;

  KeyColourTable m_table;
  FollowFlags m_follow;
  PaintingState m_painting;
  int m_userMode = 0;
  std::array<std::string, kUserModeCount> m_names{};

  bool Editable() const;  // a profile 0..2 is being edited
  Status Read(bool full);
  void ReadRecords();
  void SeedMissingUserModeFiles();
  void StateFromRecord(const LightingRecord& r, bool with_colours);
  void LightingWrite(std::initializer_list<Field> fields);
  void SendSlot(int profile);
  UserModeFile FileOf(int profile) const;
  void SetPaintingFromMode(const UserMode& mode);
  bool WriteTools();
};

}  // namespace tessaron::lighting
