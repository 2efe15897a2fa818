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

// A release and a press of the same key this close together are one auto-repeat step: X servers
// without detectable auto-repeat send such pairs with one timestamp, and nobody lifts and
// presses a key again within a millisecond.
inline constexpr uint32_t kRepeatPairGapMs = 1;

// One key event reaching the recorder.
struct RecorderEvent {
  uint16_t key_code = 0;
  bool release = false;
  bool auto_repeat = false;
  // When the key moved, in the platform's own milliseconds (X server or compositor time, 32 bits
  // that wrap); 0 when the platform gave none, and the time the recorder saw the event counts.
  uint32_t timestamp_ms = 0;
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
  // A press and a release of the key after the selected row (at the end when none is selected),
  // spaced as recorded actions are without measured pauses. Stops a recording. False when no
  // macro is shown or the rows are full.
  bool InsertKeyStroke(uint16_t key_code);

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
  // A held key records as one press and one release: auto-repeat is dropped in every form it
  // reaches a Linux program (repeat-marked presses and release/press pairs, presses of the key
  // already down, unmarked same-time release/press pairs). Pauses come from the events' own
  // timestamps where both ends have one, so a busy program does not stretch or squeeze them,
  // and are rounded down to the delay step as a typed delay is.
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
  // The row index the action went to; -1 when it was dropped.
  int AddRecorded(uint16_t key_code, uint16_t state, uint32_t pause);
  int InsertAction(uint16_t key_code, uint16_t state, uint32_t pause);
  uint32_t MeasuredPause(const RecorderEvent& event, Millis now) const;
  bool TakeBackRepeatRelease(const RecorderEvent& event);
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
  // The last recorded event's own timestamp; 0 for none.
  uint32_t m_last_stamp = 0;
  // The most recent press whose key is still down: only that key auto-repeats.
  uint16_t m_repeating = 0;
  uint16_t m_make_only_down = 0;
  // The release just recorded, undone when its auto-repeat press follows at once.
  struct RecordedRelease {
    uint16_t key_code = 0;
    uint32_t stamp = 0;
    int row = -1;
    uint32_t previous_delay = 0;
    Millis last_event{0};
    uint32_t last_stamp = 0;
  };
  RecordedRelease m_last_release;
};

}  // namespace tessaron::macros
