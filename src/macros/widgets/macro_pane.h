#pragma once

#include <QObject>
#include <QRect>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "base/clock.h"
#include "base/prompter.h"
#include "base/text_source.h"
#include "keys/key_picker.h"
#include "keys/view_settings.h"
#include "macros/macro_editor.h"
#include "profiles/assignments.h"
#include "profiles/profile_data.h"
#include "ui/widgets/base_dialog.h"
#include "ui/widgets/key_capture_filter.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QTreeWidget;

namespace tessaron::macros {

// Control ids of the macro pane, in the dialog that holds it.
namespace macro_pane_id {
inline constexpr int kMacroLabel = 1200;
inline constexpr int kMacroList = 1126;
inline constexpr int kCyclesLabel = 1130;
inline constexpr int kCycles = 1125;
inline constexpr int kActionList = 1019;
inline constexpr int kNewMacro = 1017;
inline constexpr int kDeleteMacro = 1018;
inline constexpr int kRecord = 1020;
inline constexpr int kDeleteAction = 1021;
inline constexpr int kClearActions = 1022;
inline constexpr int kMoveTop = 1023;
inline constexpr int kMoveUp = 1024;
inline constexpr int kMoveDown = 1025;
inline constexpr int kMoveBottom = 1026;
inline constexpr int kRecordDelay = 1027;
inline constexpr int kRecordDelayLabel = 1133;
// Ours: inserting a key by name.
inline constexpr int kInsertKey = 1205;
}  // namespace macro_pane_id

// What the pane works on.
struct MacroPaneContext {
  profiles::ProfileData& working;
  const TextSource& texts;
  Prompter& prompter;
  // Keeps the record-delay option.
  keys::ViewSettings& settings;
  Clock& clock;
  // The macros were edited.
  std::function<void()> modified;
  // Lets the user choose a key by name; 0 when cancelled.
  std::function<uint16_t(QWidget* parent, keys::PickerUse use, uint16_t current)> pick_key;
};

// What the macro page assigns to the key.
struct MacroChoice {
  bool list_empty = true;
  // Macros exist but none is selected (after a delete): the key stays as it was.
  bool nothing_chosen = false;
  // The selected macro, else the first.
  uint16_t macro_id = 0;
  uint16_t loop_count = 0;
};

// The macro page of a skinned dialog: the macro list and its name, the cycles, the action list
// with its in-place cell editing, recording, the row buttons and inserting a key by name. Its
// controls are the dialog's, placed by the dialog's skin; its commands are bound to the dialog.
class MacroPane final : public QObject {
  Q_OBJECT
 public:
  MacroPane(ui::CBaseDialog& dialog, MacroPaneContext context);
  ~MacroPane() override;

  // --- Driven by the dialog ---
  // At every opening, after the skin: places the fields, opens the editor on the working copy's
  // macros and reads the record-delay option.
  void Open();
  // The image buttons with the page's faces; the insert button stays within `frame` (the page
  // frame; empty: the dialog).
  void PlaceButtons(const ui::ButtonFaces& faces, const QRect& frame);
  void ApplyTexts();
  void SetShown(bool shown);
  // The page is shown; at the first showing of an opening the macro of `entry_value` (the edited
  // entry's value) is selected, else the first.
  void Load(uint32_t entry_value);
  // Ends recording and the cell edit.
  void EndEditing();
  // Ends editing and writes the macro list into the working copy.
  profiles::MacroCommitResult Commit();
  MacroChoice Choice() const;
  void ClearModified() { m_editor.ClearModified(); }
  void Close();
  bool Recording() const { return m_editor.recording(); }

  // --- State, for tests ---
  MacroEditor& Editor() { return m_editor; }
  QTreeWidget* ActionList() const { return m_actions; }
  // In-place editing of a cell of the selected row: a drop-down for the key (column 0) and the
  // press/release state (1), a digits-only field for the delay (2).
  void BeginCellEdit(int row, int column);
  QWidget* CellEditor() const { return m_cell_editor; }
  void EndCellEdit();

 private:
  void BuildControls();
  void BindCommands();
  bool OnRecordedKey(const ui::CapturedKey& key);
  void StartRecording();
  void StopRecording();
  void RefreshMacroList();
  void RefreshRows();
  void RefreshMacroButtons();
  bool MacroReferenced(uint16_t id) const;
  void InsertPickedKey();
  void RememberRecordDelay(bool on);
  std::string RecordDelayValueName() const;

  ui::CBaseDialog& m_dialog;
  MacroPaneContext m_context;
  MacroEditor m_editor;
  std::unique_ptr<ui::KeyCaptureFilter> m_recorder;
  bool m_loaded = false;
  bool m_row_just_selected = false;

  QComboBox* m_macros = nullptr;
  QLineEdit* m_cycles = nullptr;
  QTreeWidget* m_actions = nullptr;
  QCheckBox* m_record_delay = nullptr;
  QPushButton* m_insert_key = nullptr;
  QWidget* m_cell_editor = nullptr;
  int m_cell_row = -1;
  int m_cell_column = -1;
};

}  // namespace tessaron::macros
