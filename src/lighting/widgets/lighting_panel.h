#pragma once

#include <QObject>
#include <QPixmap>
#include <QString>

#include <array>
#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "lighting/lighting.h"
#include "lighting/preview.h"
#include "ui/widgets/main_window_part.h"
#include "ui/widgets/png_button.h"

class QComboBox;
class QLabel;
class QWidget;

namespace tessaron {
class Prompter;
}
namespace tessaron::link {
class CommandSet;
}
namespace tessaron::text {
class Language;
}
namespace tessaron::ui {
class CBaseDialog;
class CPngButton;
}  // namespace tessaron::ui

namespace tessaron::lighting {

class CBitmapSlider;
class CColourPickerButton;
class CPictureControl;

// The lighting controls of the main window: the panel switch, the controls of the selected
// effect's parameter set, the user modes of effect 20, the report-rate buttons, the busy picture
// and the effect preview drawn on the keyboard view's key buttons (found by control id on the
// window). Owns the lighting model and the preview engine. UI thread only, except ShowBusy.
class LightingPanel final : public QObject, public ui::MainWindowPart {
  Q_OBJECT
 public:
  struct Hooks {
    // The profile guard for the keyboard's active profile; false refuses switching the panel on.
    std::function<bool()> profile_guard;
    // The keyboard view shows its key assignments again (after the panel is switched off).
    std::function<void()> refresh_key_assignments;
    // Wheel indices for the preview's random colours; empty: the engine's own generator.
    PreviewEngine::RandomSource random;
    // Runs `read` on the keyboard worker, then `then` on the UI thread. Empty: both at once, here.
    std::function<void(std::function<void()> read, std::function<void()> then)> keyboard;
    // Runs a write of the setters on the keyboard worker, after what was posted before. Empty:
    // at once, here.
    Lighting::WriteRunner keyboard_write;
  };

  // The keyboard's command set; asked once, by Build (the main window creates its link while it
  // initialises, after its parts exist).
  using CommandSource = std::function<link::CommandSet*()>;

  // current_profile: 0..2, or 3 for the default mode; the panel sets 3 when the keyboard reports
  // its default profile. wskb_ini and user_mode_prefix: as the lighting model takes them. Nothing
  // of the panel works before Build.
  LightingPanel(ui::CBaseDialog& window, CommandSource commands, std::atomic<int>& current_profile,
                const text::Language& language, Prompter& prompter, std::filesystem::path wskb_ini,
                std::string user_mode_prefix, Hooks hooks = {});
  LightingPanel(ui::CBaseDialog& window, link::CommandSet& commands,
                std::atomic<int>& current_profile, const text::Language& language,
                Prompter& prompter, std::filesystem::path wskb_ini, std::string user_mode_prefix,
                Hooks hooks = {});
  ~LightingPanel() override;
  // Where the factory user modes are read from, when not beside the user's files; before Build.
  void SetFactoryUserModePrefix(std::string prefix) { m_factoryPrefix = std::move(prefix); }

  // ---- MainWindowPart
  // Creates and places the controls, loads the lighting bitmaps, shows the Main.ini label texts;
  // the panel's controls, its menu command and its timers (1052 preview tick, 1050 busy frame,
  // 1051 the keyboard changed its lighting: quick read) run the panel's slots from then on.
  void Build() override;
  void OnLanguage(int index) override;
  // The keyboard was (re)attached or asked for a reload: full read, follow flags, Build panel.
  void OnProfileReloaded() override;
  void OnKeyboardPresence(bool present) override;

  // ---- What the rest of the main window calls
  // The user picked profile 1..3 (current profile already set): panel off, user modes of the new
  // profile, full read, Build panel.
  void OnProfileSwitched();
  // The keyboard switched its profile by itself (current profile already set from it): quick
  // read, user-mode list, Build panel, panel off.
  void OnKeyboardProfileSwitched() override;
  // Rebuilds every control from the lighting state, the effect list and the panel switch.
  void BuildPanel();
  // The reset of all keys: restores the lighting defaults while the panel is on.
  void RestoreLightingDefaults();
  // The current profile's colour layouts as they were before the last reset (swapped with the
  // present ones); says so when no reset replaced any.
  void BringBackLayouts();
  // The busy indicator of Apply: shows the busy picture and runs its frames, or stops and hides
  // it. Safe from any thread.
  void ShowBusy(bool shown);

  // While on, clicks on key, G and Fn buttons paint (OnKeyButtonClicked) instead of assigning.
  bool PerKeySwitchOn() const { return m_lighting && !Lent() && m_lighting->state().panel_switch; }
  // The lighting model is with the keyboard worker for a read; the panel waits for it.
  bool Lent() const { return m_lent > 0; }
  void OnKeyButtonClicked(int control_id);
  // The bitmap sliders' notification (control id, new position).
  void OnSliderMoved(int control_id, int position);

  // After Build.
  Lighting& lighting() { return *m_lighting; }
  const Lighting& lighting() const { return *m_lighting; }
  PreviewEngine& preview() { return *m_preview; }

  // The skin keys of the direction controls for an effect: "" (plain), "2" or "3".
  static std::string_view DirectionLayoutSuffix(int effect);
  // The face numbers of the sliders.
  static int BrightnessFace(int value);
  static int SpeedFace(int position);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  ui::CBaseDialog& m_window;
  std::atomic<int>& m_currentProfile;
  const text::Language& m_language;
  Prompter& m_prompter;
  CommandSource m_commands;
  Hooks m_hooks;
  std::filesystem::path m_wskbIni;
  std::string m_userModePrefix;
  std::string m_factoryPrefix;
  std::unique_ptr<Lighting> m_lighting;  // made by Build
  std::unique_ptr<PreviewEngine> m_preview;

  std::map<QString, ui::SkinPixmap> m_pictures;
  bool m_built = false;
  bool m_defaultMode = false;
  bool m_keyboardPresent = true;
  bool m_keepPainting = false;  // the next reload follows an unplug: the swatches stay
  int m_progressFrame = 0;
  int m_lent = 0;  // reads of the model on the keyboard worker not yet back
  // What each read wanted done after it, run in order once the last one is back.
  std::vector<std::function<void()>> m_afterReads;

  QComboBox* m_effectCombo = nullptr;
  QComboBox* m_userModeCombo = nullptr;
  CBitmapSlider* m_brightness = nullptr;
  CBitmapSlider* m_speed = nullptr;
  CColourPickerButton* m_reactiveColour = nullptr;
  CColourPickerButton* m_breathingColour = nullptr;
  CColourPickerButton* m_paintColour = nullptr;
  CColourPickerButton* m_baseColour = nullptr;

  QPixmap Picture(const QString& name) const;
  CPictureControl* PictureAt(int id) const;
  void ShowPicture(int id, const QString& name);
  void SetVisible(int id, bool visible);
  QLabel* AddLabel(int id, std::string_view key, std::string_view label_key);
  CPictureControl* AddPicture(int id, std::string_view key);

  int ShownEffect() const;
  bool Editable() const;
  void ApplyVisibility(int effect, bool on);
  void LoadDirectionLayout(int effect);
  void ShowDirection(int effect, int direction);
  void ShowBrightness(int value);
  void ShowSpeedPosition(int position);
  void ShowSwitches(bool on);
  void ShowFourColour(int choice);
  void ShowReportRate(int choice);
  void ShowTools(int tool);
  void ShowUserModes();
  void FillEffectCombo();

  void TogglePanelSwitch();
  void BindCommands();
  void SwitchOn();
  void SwitchOff();
  void OnEffectSelected(int position);
  void OnColourChosen(int id, uint32_t colour);
  void OnUserModeSelected(int mode);
  void OnUserModeEdited(const QString& text);

  // Key buttons: back to their faces, or the colours of a frame (kShowFace: the face).
  void KeysToFaces();
  void ShowKeyColours(const KeyColourView& view);
  void ShowAllKeys(Colour colour);
  PreviewInput Input() const;
  void PreviewTick();
  void UpdatePreviewTimer(bool first);
  // Lends the model to the keyboard worker for `read`, then runs `then` here with it back.
  void ReadOnKeyboard(std::function<void(Lighting&)> read, std::function<void()> then);
};

}  // namespace tessaron::lighting
