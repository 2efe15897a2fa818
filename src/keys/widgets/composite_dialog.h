#pragma once

#include <QRect>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "base/clock.h"
#include "base/prompter.h"
#include "base/text_source.h"
#include "keys/key_picker.h"
#include "keys/view_settings.h"
#include "macros/macro_editor.h"
#include "macros/widgets/macro_pane.h"
#include "profiles/profile_data.h"
#include "ui/widgets/base_dialog.h"
#include "ui/widgets/key_capture_filter.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;

namespace tessaron::keys {

// Control ids of the key assignment dialog.
namespace composite_id {
inline constexpr int kTabKey = 1028;
inline constexpr int kTabMacro = 1029;
inline constexpr int kTabMedia = 1030;
inline constexpr int kTabFunction = 1031;
inline constexpr int kClear = 1032;
inline constexpr int kPageFrame = 1033;
inline constexpr int kHeading = 1199;
inline constexpr int kKeyLabel = 1201;
inline constexpr int kKeyField = 1127;
inline constexpr int kMediaLabel = 1202;
inline constexpr int kMediaList = 1128;
inline constexpr int kFunctionLabel = 1203;
inline constexpr int kFunctionList = 1129;
inline constexpr int kTitle = 1131;
inline constexpr int kKeyboardButton = 1132;
inline constexpr int kApply = 1015;
inline constexpr int kClose = 1147;
// Ours: choosing a key by name (key page).
inline constexpr int kPickKey = 1204;
// The opener's control id that puts the dialog in macro-only mode (G9).
inline constexpr int kMacroOnlyOpener = 1143;
// The macro page's controls are its pane's.
using namespace macros::macro_pane_id;
}  // namespace composite_id

// What the dialog works on.
struct CompositeContext {
  profiles::ProfileData& working;
  // The layer of the keyboard's active profile (0..3), asked of the keyboard; -1 without an
  // answer. Called with the working copy's lock held.
  std::function<int()> current_layer;
  const TextSource& texts;
  Prompter& prompter;
  ViewSettings& settings;
  Clock& clock;
};

// What the dialog asks of the main window.
struct CompositeHooks {
  std::function<void()> enable_main_apply;
  // The edited key's button: assigned look and tooltip from the current layer.
  std::function<void(int entry_number)> refresh_key_button;
  // Every key and G button's tooltip.
  std::function<void()> refresh_tooltips;
  // An entry (over all layers) lost its macro on commit.
  std::function<void(int table_index)> reset_key_button;
  std::function<void()> help;
  // The dialog closed: the clicked key's button gets its normal images back.
  std::function<void(int key_control_id)> closed;
  // Starts a program; defaults to a detached process.
  std::function<bool(const QString& program)> start_program;
  // Lets the user choose a key by name; 0 when cancelled. Defaults to the modal key picker.
  std::function<uint16_t(QWidget* parent, PickerUse use, uint16_t current)> pick_key;
};

// The one dialog in which the user sets what a key does: single key, macro, media or editing
// function. It edits one entry of the working copy's current layer; the keyboard is written
// later, by the main window's Apply.
class Tessaron_DlgComposite final : public ui::CBaseDialog {
  Q_OBJECT
 public:
  static constexpr int kTemplateId = 134;

  Tessaron_DlgComposite(QWidget* owner, std::filesystem::path layout_file, CompositeContext context,
                        CompositeHooks hooks);
  ~Tessaron_DlgComposite() override;

  // Set by the opener before showing the dialog. `key_screen_rect`: the clicked button on the
  // screen (empty: the dialog keeps its place).
  // `key_name` is what the key shows on the keyboard picture; where the window system places the
  // dialog itself (Wayland), the dialog cannot stand beside the key and names it in its header.
  void SetTarget(int entry_number, int key_control_id, QRect key_screen_rect = {},
                 QString key_name = {});
  QString EditedKeyShown() const;

  // --- State, for the opener and for tests ---
  int OpenCount() const { return m_open_count; }
  int EntryNumber() const { return m_entry_number; }
  bool MacroOnly() const { return m_macro_only; }
  uint16_t Type() const { return m_type; }
  uint16_t Captured() const { return m_captured; }
  bool ApplyEnabled() const;
  bool Capturing() const { return m_capture->installed(); }
  // The macro page's (see MacroPane).
  macros::MacroEditor& Editor() { return m_macro_pane->Editor(); }
  QTreeWidget* ActionList() const { return m_macro_pane->ActionList(); }
  void BeginCellEdit(int row, int column) { m_macro_pane->BeginCellEdit(row, column); }
  QWidget* CellEditor() const { return m_macro_pane->CellEditor(); }
  void EndCellEdit() { m_macro_pane->EndCellEdit(); }
  // The line saying that this computer's program keeps the assignment, not the keyboard (G keys
  // and the keyboard's default profile); null text when hidden.
  QString KeptNote() const;
  // The edited key's name: its key name, or "G3 (B)".
  QString EntryName() const;
  // Replaces the key picker (tests answer for the modal dialog).
  void SetKeyPicker(std::function<uint16_t(QWidget*, PickerUse, uint16_t)> pick) {
    m_hooks.pick_key = std::move(pick);
  }
  // The keyboard was unplugged: the edits made here go into the working copy, the dialog closes
  // and says why.
  void CloseForAbsentKeyboard();
  // Names of the on-screen keyboard programs tried, in order.
  static QStringList OnScreenKeyboards();

 protected:
  void OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void BuildControls();
  void BindCommands();
  void PlaceControls();
  void ApplyTexts();
  void SetPageFaces(int page_type);
  void ShowPage(bool initial);
  void PressTab(uint16_t type);
  void Clear();
  void EnableApply(bool on);
  bool DoApply();
  void Closing();
  bool OnCapturedKey(const ui::CapturedKey& key);
  void StartOnScreenKeyboard();
  void PickKeyForPage();

  CompositeContext m_context;
  CompositeHooks m_hooks;
  std::unique_ptr<ui::KeyCaptureFilter> m_capture;

  int m_entry_number = 0;
  int m_key_control_id = 0;
  bool m_macro_only = false;
  QRect m_key_rect;
  QString m_key_name;
  QLabel* m_edited_key = nullptr;
  int m_open_count = 0;
  bool m_open = false;
  int m_layer = -1;
  uint16_t m_type = 0;
  uint32_t m_value = 0;
  uint16_t m_captured = 0;

  QLabel* m_frame = nullptr;
  QLabel* m_heading = nullptr;
  QLabel* m_hint = nullptr;
  QLabel* m_kept_note = nullptr;  // the assignment stays on this computer
  QLineEdit* m_key_field = nullptr;
  QComboBox* m_media = nullptr;
  QComboBox* m_functions = nullptr;
  QPushButton* m_pick_key = nullptr;
  std::unique_ptr<macros::MacroPane> m_macro_pane;
};

}  // namespace tessaron::keys
