#pragma once

#include <QPointer>
#include <QString>

#include <filesystem>
#include <functional>
#include <memory>

#include "base/clock.h"
#include "base/prompter.h"
#include "base/text_source.h"
#include "keys/key_buttons.h"
#include "keys/widgets/composite_dialog.h"
#include "keys/widgets/view_settings.h"
#include "link/link_state.h"
#include "profiles/profile_data.h"
#include "ui/widgets/base_dialog.h"
#include "ui/widgets/main_window_part.h"

namespace tessaron::keys {

// Main-window control ids the keyboard view owns besides the key, G, Fn and D buttons.
namespace view_id {
inline constexpr int kMacroButton = 1007;
inline constexpr int kBankIndicator = 1128;
inline constexpr int kPageIndicator = 1129;
inline constexpr int kPageLeft = 1130;
inline constexpr int kPageRight = 1131;
inline constexpr int kResetAll = 1138;
inline constexpr int kSwitchMode = 1144;
inline constexpr int kFirstF1ToF4 = 1010;  // F1..F4 are 1010..1013
}  // namespace view_id

inline constexpr char kSwitchToColourKeys[] = "Switch to the color keys mode";
inline constexpr char kSwitchToFunctionKeys[] = "Switch to the function keys mode";

struct KeyboardViewContext {
  ui::CBaseDialog& window;
  profiles::ProfileData& working;
  // The layer of the keyboard's active profile (0..3); -1 without an answer.
  std::function<int()> current_layer;
  link::LinkState& link_state;
  const TextSource& texts;
  Prompter& prompter;
  ViewSettings& settings;
  Clock& clock;
  std::filesystem::path composite_layout;  // Skins/Composite.ini
};

struct KeyboardViewHooks {
  std::function<void()> enable_apply;
  std::function<void()> run_apply;
  // The lighting panel's per-key colour switch, and where its clicks go while it is on.
  std::function<bool()> per_key_colour_on;
  std::function<void(int control_id)> lighting_click;
  std::function<void()> restore_lighting_defaults;
  std::function<void()> help;
  // Colour-keys mode changed (the shared key view mode).
  std::function<void(bool on)> colour_keys_mode_changed;
};

// The keyboard drawn as skinned buttons on the main window: what a click on a key does, how an
// assigned key looks, the tooltip that says what it does, the colour-keys marks, the keyboard
// pages and the reset of all keys. Owns the key assignment dialog.
class KeyboardView final : public ui::MainWindowPart {
 public:
  KeyboardView(KeyboardViewContext context, KeyboardViewHooks hooks);
  ~KeyboardView() override;

  // MainWindowPart. Build places the buttons; from then on they run the view's slots.
  void Build() override;
  void OnLanguage(int index) override;
  void OnProfileReloaded() override;
  void OnBankChanged() override;
  void OnKeyboardRemoved() override;
  void OnKeyboardPresence(bool present) override;

  void ClickKeyButton(int control_id);
  void ToggleColourKeysMode();
  // Colour-keys mode off (after a profile change) or on.
  void SetColourKeysMode(bool on);
  bool ColourKeysMode() const { return m_colour_keys; }
  void RefreshKeyButtons();
  void RefreshKeyTooltips();
  // The button of an entry of the current layer (key index or G entry) shows an unassigned key.
  void ResetKeyButton(int entry_number);
  void ResetAllKeys();
  // Sets the tooltip (headed by `head`: the key's name, or "Y%d" for a G button) and the assigned
  // look of one button from `entry`.
  void KeyTooltip(ui::CPngButton& button, const std::string& head, const KeyEntry& entry);
  // Key legends and tooltips on the active keyboard layout (ActiveKeyLayout): where a key's
  // symbol there differs from the one printed in the skin, the layout's is drawn over it.
  void ApplyKeyLayout();
  // The keyboard page from the "Flip" setting.
  void ApplyFlip();
  int Flip() const;

  Tessaron_DlgComposite& Dialog();
  // Key assignment dialogs open now (0 or 1).
  int OpenEditorCount() const { return m_dialog && m_dialog->isVisible() ? 1 : 0; }
  // How the dialog is run; a modal run unless a test replaces it.
  void SetDialogRunner(std::function<void(Tessaron_DlgComposite&)> runner) {
    m_run_dialog = std::move(runner);
  }

 private:
  void BindCommands();
  ui::CPngButton* KeyButtonOf(const KeyButton& key) const;
  void OpenDialog(int entry_number, int control_id);
  void DrawMarks();
  void SetBankLooks(int layer, bool bank_b);
  void SetSwitchText();
  // The layer whose marks the view shows: the current layer, the first one for the default
  // profile; -1 without an answer.
  int MarkLayer();

  KeyboardViewContext m_context;
  KeyboardViewHooks m_hooks;
  QPointer<Tessaron_DlgComposite> m_dialog;  // a child of the main window
  std::function<void(Tessaron_DlgComposite&)> m_run_dialog;
  bool m_colour_keys = false;
  int m_marks_layer = -1;  // the layer whose marks the mode was entered for
  ui::ButtonFaces m_faces;
  ui::SkinPixmap m_mark0;
  ui::SkinPixmap m_mark1;
};

}  // namespace tessaron::keys
