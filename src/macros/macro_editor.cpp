#include "macros/macro_editor.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "base/format_text.h"
#include "keys/key_tables.h"

namespace tessaron::macros {

namespace {

bool StartsWithIgnoringCase(std::u16string_view text, std::u16string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    char16_t a = text[i];
    char16_t b = prefix[i];
    if (a < 0x80) a = static_cast<char16_t>(std::tolower(a));
    if (b < 0x80) b = static_cast<char16_t>(std::tolower(b));
    if (a != b) return false;
  }
  return true;
}

// The leading decimal number of a text, saturated well above any limit; -1 without digits.
long long LeadingNumber(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  long long value = -1;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = (value < 0 ? 0 : value) * 10 + (text[i] - '0');
    if (value > 1'000'000'000) value = 1'000'000'000;
  }
  return value;
}

}  // namespace

MacroEditor::MacroEditor(const TextSource& texts, Prompter& prompter)
    : m_texts(texts), m_prompter(prompter) {}

void MacroEditor::Open(std::span<const MacroRecord> table) {
  m_recording = false;
  m_list.assign(table.begin(), table.end());
  for (MacroRecord& record : m_list) record.new_macro = 0;
  m_selected = -1;
  m_rows.clear();
  m_selected_row = -1;
  m_cycles_text = std::to_string(kMinCycles);  // a move: GCC 12 misreads a literal assignment here
  m_modified = false;
  m_name_counter = 1;
  m_repeating = 0;
  m_last_release = {};
}

void MacroEditor::Close() {
  StopRecording();
  m_list.clear();
  m_list.shrink_to_fit();
  m_rows.clear();
  m_selected = -1;
  m_selected_row = -1;
  m_modified = false;
}

void MacroEditor::MarkModified() {
  // Any change to the rows ends the chance to take back the last recorded release.
  m_last_release = {};
  m_modified = true;
  if (m_on_modified) m_on_modified();
}

int MacroEditor::IndexOfId(uint32_t id) const {
  for (size_t i = 0; i < m_list.size(); ++i) {
    if (m_list[i].id == id) return static_cast<int>(i);
  }
  return -1;
}

void MacroEditor::SaveShown() {
  if (m_selected < 0 || m_selected >= count()) return;
  MacroRecord& record = m_list[static_cast<size_t>(m_selected)];
  record.cycles = cycles();
  const size_t n = std::min(m_rows.size(), kMaxActions);
  record.action_count = static_cast<uint16_t>(n);
  std::copy_n(m_rows.begin(), n, record.actions);
}

void MacroEditor::Show() {
  m_rows.clear();
  m_selected_row = -1;
  if (m_selected < 0 || m_selected >= count()) return;
  const MacroRecord& record = m_list[static_cast<size_t>(m_selected)];
  const size_t n = ActionCount(record);
  m_rows.assign(record.actions, record.actions + n);
  for (MacroAction& action : m_rows) {
    if (action.state > kRelease) action.state = kPress;
  }
  m_cycles_text = std::to_string(record.cycles);
}

void MacroEditor::Select(int index) {
  m_last_release = {};
  SaveShown();
  m_selected = (index >= 0 && index < count()) ? index : -1;
  Show();
}

std::u16string MacroEditor::NextDefaultName() {
  if (m_list.empty()) m_name_counter = 1;
  for (;;) {
    const std::u16string name = DefaultMacroName(m_texts, m_name_counter++);
    const bool taken = std::any_of(m_list.begin(), m_list.end(), [&](const MacroRecord& record) {
      return StartsWithIgnoringCase(Name(record), name);
    });
    if (!taken) return name;
  }
}

bool MacroEditor::NewMacro() {
  if (m_list.size() >= kMaxMacros) {
    m_prompter.Message(
        FormatText(m_texts.Text("IDS_MACRO_ERR_MAX"), {static_cast<int>(kMaxMacros)}));
    return false;
  }
  SaveShown();
  const std::u16string name = NextDefaultName();
  m_list.push_back(NewMacroRecord(m_list, name));
  m_selected = count() - 1;
  Show();
  MarkModified();
  return true;
}

void MacroEditor::TypeName(std::u16string_view text) {
  if (m_list.empty()) {
    m_list.push_back(NewMacroRecord(m_list, text));
    m_selected = 0;
    Show();
  } else {
    if (m_selected < 0) return;
    SetName(m_list[static_cast<size_t>(m_selected)], text);
  }
  MarkModified();
}

bool MacroEditor::DeleteMacro(const std::function<bool(uint16_t id)>& referenced) {
  if (m_list.empty() || m_selected < 0) return false;
  const MacroRecord& record = m_list[static_cast<size_t>(m_selected)];
  if (record.new_macro == 0 && referenced && referenced(record.id) &&
      !m_prompter.AskYesNo(m_texts.Text("IDS_KEY_MACRO_DELETE_CONFIRM_OF_KEYS"))) {
    return false;
  }
  m_list.erase(m_list.begin() + m_selected);
  // Nothing is chosen for the user: a neighbour selected here would be bound by OK.
  m_selected = -1;
  Show();
  MarkModified();
  return true;
}

void MacroEditor::SelectRow(int row) {
  m_last_release = {};
  m_selected_row = (row >= 0 && row < static_cast<int>(m_rows.size())) ? row : -1;
}

void MacroEditor::DeleteRow() {
  if (m_selected_row < 0) return;
  m_rows.erase(m_rows.begin() + m_selected_row);
  if (m_selected_row >= static_cast<int>(m_rows.size()))
    m_selected_row = static_cast<int>(m_rows.size()) - 1;
  MarkModified();
}

bool MacroEditor::ClearRows() {
  if (m_rows.empty()) return false;
  if (!m_prompter.AskYesNo(m_texts.Text("IDS_MACRO_ACTION_CLEAR_CONFIRM"))) return false;
  m_rows.clear();
  m_selected_row = -1;
  MarkModified();
  return true;
}

void MacroEditor::MoveRow(RowMove move) {
  if (m_selected_row < 0) return;
  const int last = static_cast<int>(m_rows.size()) - 1;
  int target = m_selected_row;
  switch (move) {
    case RowMove::kTop:
      target = 0;
      break;
    case RowMove::kUp:
      target = std::max(m_selected_row - 1, 0);
      break;
    case RowMove::kDown:
      target = std::min(m_selected_row + 1, last);
      break;
    case RowMove::kBottom:
      target = last;
      break;
  }
  if (target == m_selected_row) return;
  const MacroAction moved = m_rows[static_cast<size_t>(m_selected_row)];
  m_rows.erase(m_rows.begin() + m_selected_row);
  m_rows.insert(m_rows.begin() + target, moved);
  m_selected_row = target;
  MarkModified();
}

void MacroEditor::SetRowKey(int row, uint16_t key_code) {
  if (row < 0 || row >= static_cast<int>(m_rows.size())) return;
  m_rows[static_cast<size_t>(row)].key_code = key_code;
  MarkModified();
}

void MacroEditor::SetRowState(int row, uint16_t state) {
  if (row < 0 || row >= static_cast<int>(m_rows.size())) return;
  m_rows[static_cast<size_t>(row)].state = state > kRelease ? static_cast<uint16_t>(kPress) : state;
  MarkModified();
}

uint32_t MacroEditor::CommitDelay(int row, std::string_view digits) {
  if (row < 0 || row >= static_cast<int>(m_rows.size())) return 0;
  long long value = LeadingNumber(digits);
  if (value < 0) value = 0;
  if (value > kMaxDelayMs) {
    m_prompter.Message(FormatText(m_texts.Text("IDS_MACRO_ACTION_ERR_DELAY_MAX"),
                                  {static_cast<int>(kMaxDelayMs)}));
    value = kMaxDelayMs;
  }
  const auto delay = static_cast<uint32_t>(value) / kDelayStepMs * kDelayStepMs;
  m_rows[static_cast<size_t>(row)].delay_ms = delay;
  MarkModified();
  return delay;
}

const std::string& MacroEditor::SetCyclesText(std::string_view text) {
  long long value = LeadingNumber(text);
  if (value < kMinCycles) value = kMinCycles;
  if (value > kMaxCycles) value = kMaxCycles;
  m_cycles_text = std::to_string(value);
  MarkModified();
  return m_cycles_text;
}

uint8_t MacroEditor::cycles() const {
  const long long value = LeadingNumber(m_cycles_text);
  return static_cast<uint8_t>(std::clamp<long long>(value, kMinCycles, kMaxCycles));
}

void MacroEditor::StartRecording(Millis now) {
  if (m_recording) return;
  m_recording = true;
  m_last_event = now;
  m_last_stamp = 0;
  m_repeating = 0;
  m_make_only_down = 0;
  m_last_release = {};
}

void MacroEditor::StopRecording() {
  m_recording = false;
  m_repeating = 0;
  m_last_release = {};
}

uint32_t MacroEditor::MeasuredPause(const RecorderEvent& event, Millis now) const {
  long long measured_ms = 0;
  if (event.timestamp_ms != 0 && m_last_stamp != 0) {
    // Unsigned difference: the platform's 32-bit time wraps. An event older than the last one
    // counts as no pause.
    const uint32_t elapsed = event.timestamp_ms - m_last_stamp;
    measured_ms = elapsed > 0x7FFF'FFFFu ? 0 : elapsed;
  } else {
    measured_ms = std::max<long long>((now - m_last_event).count(), 0);
  }
  return static_cast<uint32_t>(std::min<long long>(measured_ms, kMaxDelayMs));
}

bool MacroEditor::TakeBackRepeatRelease(const RecorderEvent& event) {
  const RecordedRelease& last = m_last_release;
  if (last.row < 0 || last.key_code != event.key_code || last.stamp == 0 ||
      event.timestamp_ms == 0) {
    return false;
  }
  if (event.timestamp_ms - last.stamp > kRepeatPairGapMs) return false;
  const auto row = static_cast<size_t>(last.row);
  if (row >= m_rows.size() || m_rows[row].key_code != event.key_code ||
      m_rows[row].state != kRelease) {
    return false;
  }
  // The release took the previous row's delay and gave it the pause: give it back.
  if (row > 0) m_rows[row - 1].delay_ms = m_rows[row].delay_ms;
  m_rows.erase(m_rows.begin() + last.row);
  m_selected_row = last.row - 1;
  m_last_event = last.last_event;
  m_last_stamp = last.last_stamp;
  m_repeating = event.key_code;
  m_last_release = {};
  MarkModified();
  return true;
}

bool MacroEditor::OnKeyEvent(const RecorderEvent& event, Millis now) {
  if (!m_recording) return false;
  const uint16_t code = event.key_code;
  if (code == 0 || keys::IsMediaKey(code) != 0) return false;
  // Auto-repeat is swallowed unrecorded, in every form it arrives in.
  if (event.auto_repeat) return true;
  if (!event.release && TakeBackRepeatRelease(event)) return true;
  m_last_release = {};
  if (!event.release && code == m_repeating) return true;

  const uint32_t pause = MeasuredPause(event, now);
  const RecordedRelease before{code, event.timestamp_ms, -1, 0, m_last_event, m_last_stamp};
  bool make_only_pair = false;
  if (keys::IsMakeOnlyKey(code) != 0) {
    // The press of these keys may never be reported: a release without a recorded press gets
    // one first. Where the press is reported it is recorded once, as any key's.
    if (event.release && m_make_only_down != code) {
      AddRecorded(code, kPress, kMakeOnlyPauseMs);
      make_only_pair = true;
    }
    m_make_only_down = event.release ? 0 : code;
  }
  const int row = AddRecorded(code, event.release ? kRelease : kPress, pause);
  m_last_event = now;
  m_last_stamp = event.timestamp_ms;
  if (event.release) {
    if (code == m_repeating) m_repeating = 0;
    if (row >= 0 && !make_only_pair) {
      m_last_release = before;
      m_last_release.row = row;
    }
  } else {
    m_repeating = code;
  }
  return true;
}

int MacroEditor::AddRecorded(uint16_t key_code, uint16_t state, uint32_t pause) {
  // What the keyboard will play: whole delay steps, as a typed delay is stored.
  return InsertAction(key_code, state,
                      m_record_delay ? std::min(pause, kMaxDelayMs) / kDelayStepMs * kDelayStepMs
                                     : kFixedRecordPauseMs);
}

bool MacroEditor::InsertKeyStroke(uint16_t key_code) {
  StopRecording();
  if (m_selected < 0 || key_code == 0 || m_rows.size() + 2 > kMaxActions) return false;
  InsertAction(key_code, kPress, kFixedRecordPauseMs);
  InsertAction(key_code, kRelease, kFixedRecordPauseMs);
  return true;
}

int MacroEditor::InsertAction(uint16_t key_code, uint16_t state, uint32_t pause) {
  if (m_rows.size() >= kMaxActions) return -1;
  const int at = m_selected_row < 0 ? static_cast<int>(m_rows.size()) : m_selected_row + 1;
  MacroAction action{0, key_code, state};
  if (at > 0) {
    MacroAction& previous = m_rows[static_cast<size_t>(at - 1)];
    action.delay_ms = previous.delay_ms;
    previous.delay_ms = pause;
  }
  m_rows.insert(m_rows.begin() + at, action);
  m_selected_row = at;
  MarkModified();
  return at;
}

const std::vector<MacroRecord>& MacroEditor::PrepareCommit() {
  StopRecording();
  SaveShown();
  return m_list;
}

void MacroEditor::MarkCommitted() {
  for (MacroRecord& record : m_list) record.new_macro = 0;
}

}  // namespace tessaron::macros
