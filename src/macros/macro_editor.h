#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock.h"
#include "base/prompter.h"
#include "base/text_source.h"
#include "macros/macro_record.h"

// The macro pane of the key assignment dialog without its widgets: the editor's private list of
// records, the action rows of the shown macro, the cycles field, and the recorder. The dialog
// mirrors this state in its controls and forwards every user action here.
namespace tessaron::macros {

inline constexpr uint8_t kMinCycles = 1;
inline constexpr uint8_t kMaxCycles = 255;
// The pause a recorded action gets when measured pauses are not kept.
inline constexpr uint32_t kFixedRecordPauseMs = 50;
// The pause before the extra press of a key the system reports only on release.
inline constexpr uint32_t kMakeOnlyPauseMs = 2;
inline constexpr uint32_t kDelayStepMs = 10;

// One key event reaching the recorder.
struct RecorderEvent {
  uint16_t key_code = 0;
  bool release = false;
  bool auto_repeat = false;
};

enum class RowMove { kTop, kUp, kDown, kBottom };

class MacroEditor {
 public:
  MacroEditor(const TextSource& texts, Prompter& prompter);

  // Called after every change that marks the dialog modified.
  void SetModifiedHandler(std::function<void()> handler) { m_on_modified = std::move(handler); }

  // --- Life cycle ---
  // Copies of the table's records (new-macro flag 0), cycles "1", nothing selected, not modified.
  void Open(std::span<const MacroRecord> table);
  // Stops recording and drops every copy.
  void Close();
  bool modified() const { return m_modified; }
  void ClearModified() { m_modified = false; }

  // --- The macro list ---
  int count() const { return static_cast<int>(m_list.size()); }
  const MacroRecord& record(int index) const { return m_list[static_cast<size_t>(index)]; }
  const std::vector<MacroRecord>& list() const { return m_list; }
  int selected() const { return m_selected; }
  // The index of the macro with that id; -1 when none has it.
  int IndexOfId(uint32_t id) const;
  // Saves the shown macro, selects `index` (-1: none) and shows it.
  void Select(int index);
  // Creates a macro with the next default name; false (and the limit message) with 100 macros.
  bool NewMacro();
  // The combo box's text was edited: renames the selected macro, or creates one with that name
  // when the list is empty.
  void TypeName(std::u16string_view text);
  // Deletes the selected macro. A macro that keys use (referenced(id) true) and that was not
  // created in this editor is deleted only when the user agrees. True when deleted.
  bool DeleteMacro(const std::function<bool(uint16_t id)>& referenced);

  // --- The shown macro's actions ---
  const std::vector<MacroAction>& rows() const { return m_rows; }
  int selected_row() const { return m_selected_row; }
  void SelectRow(int row);
  void DeleteRow();
  // Asks first; true when the rows were removed.
  bool ClearRows();
  void MoveRow(RowMove move);
  void SetRowKey(int row, uint16_t key_code);
  void SetRowState(int row, uint16_t state);
  // Commits a typed delay (digits): above 40000 shows the limit message and becomes 40000; then
  // rounded down to a multiple of 10. Returns the stored delay.
  uint32_t CommitDelay(int row, std::string_view digits);

  // --- Cycles ---
  const std::string& cycles_text() const { return m_cycles_text; }
  // The field's new text, corrected to 1..255 (text without a number counts as 1). Returns the
  // corrected text, which the field shows.
  const std::string& SetCyclesText(std::string_view text);
  uint8_t cycles() const;

  // --- Recorder ---
  bool recording() const { return m_recording; }
  bool record_delay() const { return m_record_delay; }
  void SetRecordDelay(bool on) { m_record_delay = on; }
  void StartRecording(Millis now);
  void StopRecording();
  // One key event while recording; true when the event is swallowed (recorded or ignored),
  // false when it passes on to the system. Outside a recording every event passes on.
  bool OnKeyEvent(const RecorderEvent& event, Millis now);

  // --- Apply ---
  // Stops recording and saves the shown macro; the list to commit.
  const std::vector<MacroRecord>& PrepareCommit();
  // After the list was committed: its macros are now known to the working copy.
  void MarkCommitted();

 private:
  void SaveShown();
  void Show();
  void MarkModified();
  void AddRecorded(uint16_t key_code, uint16_t state, uint32_t pause);
  std::u16string NextDefaultName();

  const TextSource& m_texts;
  Prompter& m_prompter;
  std::function<void()> m_on_modified;

  std::vector<MacroRecord> m_list;
  int m_selected = -1;
  std::vector<MacroAction> m_rows;
  int m_selected_row = -1;
  std::string m_cycles_text = "1";
  bool m_modified = false;
  int m_name_counter = 1;

  bool m_recording = false;
  bool m_record_delay = false;
  Millis m_last_event{0};
  uint16_t m_last_system_press = 0;
  uint16_t m_make_only_down = 0;
};

}  // namespace tessaron::macros
