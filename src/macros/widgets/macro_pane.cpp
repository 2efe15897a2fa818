#include "macros/widgets/macro_pane.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTreeWidget>

#include <algorithm>
#include <mutex>

#include "keys/key_assignment.h"
#include "keys/key_layout.h"
#include "keys/key_tables.h"

namespace tessaron::macros {

using namespace macro_pane_id;

namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

constexpr int kMacroEditorKeyCount = 106;  // key ids 0x0000..0x0069
const QString kPressText = QStringLiteral("\u2193");
const QString kReleaseText = QStringLiteral("  \u2191");
const QColor kGreyText(0xA0, 0xA4, 0xAC);

// The skin keys of the image buttons and the ordinary controls.
struct Placement {
  int id;
  const char* key;
};
constexpr Placement kImageButtons[] = {
    {kNewMacro, "FUNC_MACRO_ADD"},
    {kDeleteMacro, "FUNC_MACRO_DELETE"},
    {kRecord, "FUNC_MACRO_RECORD"},
    {kDeleteAction, "FUNC_MACRO_DELETE2"},
    {kClearActions, "FUNC_MACRO_CLEAR"},
    {kMoveTop, "FUNC_MACRO_UP_TOP"},
    {kMoveUp, "FUNC_MACRO_UP"},
    {kMoveDown, "FUNC_MACRO_DOWN"},
    {kMoveBottom, "FUNC_MACRO_DOWN_BOTTOM"},
};
constexpr Placement kPlainControls[] = {
    {kMacroList, "FUNC_MACRO_LIST"},
    {kActionList, "FUNC_MACRO_LIST2"},
    {kRecordDelay, "FUNC_MACRO_RECORD_DELAY"},
    {kRecordDelayLabel, "FUNC_MACRO_RECORD_DELAY2"},
    {kCycles, "FUNC_MACRO_CYCLES"},
    {kCyclesLabel, "FUNC_MACRO_CYCLES_PROMPT"},
};

// The controls the page shows.
constexpr int kPageControls[] = {kMacroList,    kNewMacro,    kDeleteMacro,      kCyclesLabel,
                                 kCycles,       kActionList,  kRecord,           kDeleteAction,
                                 kClearActions, kMoveTop,     kMoveUp,           kMoveDown,
                                 kMoveBottom,   kRecordDelay, kRecordDelayLabel, kInsertKey};
constexpr int kRowButtons[] = {kRecord, kDeleteAction, kClearActions, kMoveTop,
                               kMoveUp, kMoveDown,     kMoveBottom};

}  // namespace

MacroPane::MacroPane(ui::CBaseDialog& dialog, MacroPaneContext context)
    : m_dialog(dialog),
      m_context(std::move(context)),
      m_editor(m_context.texts, m_context.prompter) {
  m_recorder = std::make_unique<ui::KeyCaptureFilter>(
      [this](const ui::CapturedKey& key) { return OnRecordedKey(key); });
  m_editor.SetModifiedHandler([this] {
    if (m_context.modified) m_context.modified();
  });
  BuildControls();
  BindCommands();
}

MacroPane::~MacroPane() { m_recorder->Remove(); }

// --- Controls ---

void MacroPane::BuildControls() {
  for (int id : {kMacroLabel, kCyclesLabel, kRecordDelayLabel})
    m_dialog.RegisterControl(id, new QLabel(&m_dialog));
  // The skin gives the macro combo box no label of its own.
  m_dialog.Control(kMacroLabel)->hide();

  m_macros = new QComboBox(&m_dialog);
  m_macros->setEditable(true);
  m_macros->setInsertPolicy(QComboBox::NoInsert);
  m_macros->lineEdit()->setMaxLength(static_cast<int>(kMaxNameLength));
  m_dialog.RegisterControl(kMacroList, m_macros);
  connect(m_macros, &QComboBox::activated, this, [this](int index) {
    EndCellEdit();
    m_editor.Select(index);
    RefreshMacroList();
    RefreshRows();
  });
  connect(m_macros->lineEdit(), &QLineEdit::textEdited, this, [this](const QString& text) {
    const bool was_empty = m_editor.count() == 0;
    m_editor.TypeName(text.toStdU16String());
    if (was_empty) {
      RefreshMacroList();
      RefreshRows();
    } else if (m_editor.selected() >= 0) {
      const QSignalBlocker block(m_macros);
      m_macros->setItemText(m_editor.selected(), text);
    }
  });

  m_cycles = new QLineEdit(&m_dialog);
  m_cycles->setValidator(
      new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,5}")), m_cycles));
  m_dialog.RegisterControl(kCycles, m_cycles);
  connect(m_cycles, &QLineEdit::textEdited, this, [this](const QString& text) {
    const std::string corrected = m_editor.SetCyclesText(text.toStdString());
    if (m_cycles->text() != Q(corrected)) m_cycles->setText(Q(corrected));
  });

  m_actions = new QTreeWidget(&m_dialog);
  m_actions->setColumnCount(3);
  m_actions->setRootIsDecorated(false);
  m_actions->setSelectionMode(QAbstractItemView::SingleSelection);
  m_actions->setEditTriggers(QAbstractItemView::NoEditTriggers);
  m_actions->setAllColumnsShowFocus(true);
  m_actions->setUniformRowHeights(true);
  m_actions->header()->setStretchLastSection(true);
  m_actions->setColumnWidth(0, 70);
  m_actions->setColumnWidth(1, 60);
  m_actions->setColumnWidth(2, 76);
  m_dialog.RegisterControl(kActionList, m_actions);
  connect(m_actions, &QTreeWidget::currentItemChanged, this,
          [this](QTreeWidgetItem* current, QTreeWidgetItem*) {
            if (current == nullptr) return;
            const int row = m_actions->indexOfTopLevelItem(current);
            if (row != m_editor.selected_row()) {
              EndCellEdit();
              m_editor.SelectRow(row);
              m_row_just_selected = true;
            }
          });
  connect(m_actions, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item, int column) {
    if (m_row_just_selected) {
      m_row_just_selected = false;
      return;
    }
    BeginCellEdit(m_actions->indexOfTopLevelItem(item), column);
  });

  // A plain button: the skin has no place or pictures for it (see PlaceButtons).
  m_insert_key = new QPushButton(&m_dialog);
  m_dialog.RegisterControl(kInsertKey, m_insert_key);

  m_record_delay = new QCheckBox(&m_dialog);
  m_dialog.RegisterControl(kRecordDelay, m_record_delay);
  connect(m_record_delay, &QCheckBox::toggled, this, [this](bool on) { RememberRecordDelay(on); });

  for (const Placement& p : kImageButtons)
    m_dialog.RegisterControl(p.id, new ui::CPngButton(&m_dialog));
}

void MacroPane::PlaceButtons(const ui::ButtonFaces& faces, const QRect& frame) {
  for (const Placement& p : kImageButtons) m_dialog.PlaceImageButton(p.id, p.key, faces);
  // Under the record-delay check box, in the column of the row buttons.
  const QRect delay_box = m_record_delay->geometry();
  const QRect move_top = m_dialog.Control(kMoveTop)->geometry();
  const int frame_right = frame.isEmpty() ? m_dialog.width() : frame.x() + frame.width();
  const int frame_bottom = frame.isEmpty() ? m_dialog.height() : frame.y() + frame.height();
  const int insert_y = delay_box.y() + delay_box.height() + 6;
  m_insert_key->setGeometry(move_top.x(), insert_y, std::max(frame_right - 20 - move_top.x(), 120),
                            std::clamp(frame_bottom - 4 - insert_y, 20, 28));
}

void MacroPane::ApplyTexts() {
  const TextSource& t = m_context.texts;
  m_dialog.Button(kDeleteAction)->setText(Q(t.Text("IDS_COMPOSITE_MACRO_ACTION_DELETE")));
  m_dialog.Button(kClearActions)->setText(Q(t.Text("IDS_COMPOSITE_MACRO_ACTION_CLEAR")));
  m_dialog.Button(kMoveTop)->setText(Q(t.Text("IDS_COMPOSITE_MACRO_ACTION_UPTOP")));
  m_dialog.Button(kMoveUp)->setText(Q(t.Text("IDS_COMPOSITE_MACRO_ACTION_UP")));
  m_dialog.Button(kMoveDown)->setText(Q(t.Text("IDS_COMPOSITE_MACRO_ACTION_DOWN")));
  m_dialog.Button(kMoveBottom)->setText(Q(t.Text("IDS_COMPOSITE_MACRO_ACTION_DOWNBOTTOM")));
  m_dialog.Button(kRecord)->setText(
      Q(t.Text(m_editor.recording() ? "IDS_MACRO_ACTION_STOP_RECORD"
                                    : "IDS_COMPOSITE_MACRO_ACTION_RECORD")));
  m_dialog.Button(kNewMacro)->setText(QStringLiteral("+"));
  m_dialog.Button(kDeleteMacro)->setText(QStringLiteral("\u2212"));
  m_dialog.ControlAs<QLabel>(kMacroLabel)->setText(Q(t.Text("IDS_MACRO_NAME")));
  m_dialog.ControlAs<QLabel>(kCyclesLabel)->setText(Q(t.Text("IDS_MACRO_CYCLES")));
  m_dialog.ControlAs<QLabel>(kRecordDelayLabel)->setText(Q(t.Text("IDS_MACRO_RECORD_DELAY")));
  m_insert_key->setText(Q(t.Text("IDS_KEY_PICKER_INSERT")));
  m_actions->setHeaderLabels({Q(t.Text("IDS_MACRO_MACRO_ACTION_COLUME_KEYS")),
                              Q(t.Text("IDS_MACRO_MACRO_ACTION_COLUME_ACTION")),
                              Q(t.Text("IDS_MACRO_MACRO_ACTION_COLUME_DELAY"))});
}

void MacroPane::SetShown(bool shown) {
  for (int id : kPageControls) {
    if (QWidget* control = m_dialog.Control(id)) control->setVisible(shown);
  }
}

// --- Opening and closing ---

void MacroPane::Open() {
  for (const Placement& p : kPlainControls) {
    m_dialog.PlaceControl(p.id, p.key, text::DisableRule::kNeverDisable);
  }
  {
    std::lock_guard lock(m_context.working.lock());
    m_editor.Open(m_context.working.macros());
  }
  // The record-delay option: anything but "0" or "1" is stored back as "0".
  const bool delay = m_context.settings.Read(RecordDelayValueName(), "0") == "1";
  m_context.settings.Write(RecordDelayValueName(), delay ? "1" : "0");
  {
    const QSignalBlocker block(m_record_delay);
    m_record_delay->setChecked(delay);
  }
  m_editor.SetRecordDelay(delay);
  m_cycles->setText(QStringLiteral("1"));
  m_loaded = false;
  EndCellEdit();
}

void MacroPane::Load(uint32_t entry_value) {
  if (m_loaded) return;
  m_loaded = true;
  int index = -1;
  if (m_editor.count() > 0) {
    const int named = entry_value != 0 ? m_editor.IndexOfId(entry_value) : -1;
    index = named >= 0 ? named : 0;
  }
  m_editor.Select(index);
  RefreshMacroList();
  RefreshRows();
}

void MacroPane::EndEditing() {
  StopRecording();
  EndCellEdit();
}

profiles::MacroCommitResult MacroPane::Commit() {
  EndEditing();
  const profiles::MacroCommitResult commit =
      profiles::CommitMacroList(m_context.working, m_editor.PrepareCommit());
  m_editor.MarkCommitted();
  return commit;
}

MacroChoice MacroPane::Choice() const {
  MacroChoice choice;
  choice.list_empty = m_editor.count() == 0;
  choice.nothing_chosen = !choice.list_empty && m_editor.selected() < 0;
  if (!choice.list_empty) {
    const int selected = m_editor.selected() >= 0 ? m_editor.selected() : 0;
    choice.macro_id = m_editor.record(selected).id;
  }
  choice.loop_count = static_cast<uint16_t>(m_cycles->text().toUInt());
  return choice;
}

void MacroPane::Close() {
  EndEditing();
  m_editor.Close();
}

// --- Recording ---

bool MacroPane::OnRecordedKey(const ui::CapturedKey& key) {
  const size_t before = m_editor.rows().size();
  const bool swallowed = m_editor.OnKeyEvent(
      {key.key_code, key.release, key.auto_repeat, key.timestamp_ms}, m_context.clock.Now());
  if (m_editor.rows().size() != before) RefreshRows();
  return swallowed;
}

void MacroPane::StartRecording() {
  if (m_editor.recording() || m_editor.selected() < 0) return;
  EndCellEdit();
  m_editor.StartRecording(m_context.clock.Now());
  m_recorder->Install();
  RefreshMacroButtons();
}

void MacroPane::StopRecording() {
  m_recorder->Remove();
  if (!m_editor.recording()) return;
  m_editor.StopRecording();
  RefreshMacroButtons();
}

// --- The lists ---

void MacroPane::RefreshMacroList() {
  const QSignalBlocker block(m_macros);
  m_macros->clear();
  for (int i = 0; i < m_editor.count(); ++i) {
    m_macros->addItem(QString::fromStdU16String(Name(m_editor.record(i))));
  }
  m_macros->setCurrentIndex(m_editor.selected());
  if (m_editor.selected() < 0) m_macros->setEditText(QString());
  m_cycles->setText(Q(m_editor.cycles_text()));
  RefreshMacroButtons();
}

void MacroPane::RefreshMacroButtons() {
  const bool selected = m_editor.selected() >= 0;
  for (int id : kRowButtons) m_dialog.Button(id)->setEnabled(selected);
  m_insert_key->setEnabled(selected);
  const bool recording = m_editor.recording();
  m_dialog.Button(kNewMacro)->setEnabled(!recording);
  m_dialog.Button(kDeleteMacro)->setEnabled(!recording);
  m_macros->setEnabled(!recording);
  m_dialog.Button(kRecord)->SetSelected(recording);
  m_dialog.Button(kRecord)->setText(QString::fromStdString(m_context.texts.Text(
      recording ? "IDS_MACRO_ACTION_STOP_RECORD" : "IDS_COMPOSITE_MACRO_ACTION_RECORD")));
}

void MacroPane::RefreshRows() {
  EndCellEdit();
  const QSignalBlocker block(m_actions);
  m_actions->clear();
  QList<QTreeWidgetItem*> items;
  items.reserve(static_cast<qsizetype>(m_editor.rows().size()));
  for (const MacroAction& action : m_editor.rows()) {
    auto* item = new QTreeWidgetItem();
    item->setText(0, Q(keys::KeyLabel(action.key_code, m_context.texts, keys::ActiveKeyLayout())));
    item->setText(1, action.state == kRelease ? kReleaseText : kPressText);
    item->setText(2, QString::number(action.delay_ms));
    item->setForeground(0, kGreyText);
    item->setForeground(1, kGreyText);
    items.append(item);
  }
  m_actions->addTopLevelItems(items);
  const int row = m_editor.selected_row();
  if (row >= 0 && row < items.size()) {
    m_actions->setCurrentItem(items[row]);
    m_actions->scrollToItem(items[row]);
  }
  m_row_just_selected = false;
}

void MacroPane::BeginCellEdit(int row, int column) {
  EndCellEdit();
  if (row < 0 || row >= static_cast<int>(m_editor.rows().size()) || column < 0 || column > 2)
    return;
  QTreeWidgetItem* item = m_actions->topLevelItem(row);
  if (item == nullptr) return;
  m_editor.SelectRow(row);
  const MacroAction action = m_editor.rows()[static_cast<size_t>(row)];
  QWidget* editor = nullptr;
  if (column == 0) {
    auto* key_list = new QComboBox();
    for (int id = 0; id < kMacroEditorKeyCount; ++id) {
      key_list->addItem(Q(keys::KeyNameFromKeyId(static_cast<uint16_t>(id), m_context.texts)));
    }
    const uint16_t key_id = keys::KeyIdFromKeyCode(action.key_code);
    if (key_id < kMacroEditorKeyCount) key_list->setCurrentIndex(key_id);
    connect(key_list, &QComboBox::activated, this, [this, row](int index) {
      m_editor.SetRowKey(row, keys::KeyCodeFromKeyId(static_cast<uint16_t>(index)));
      QMetaObject::invokeMethod(
          this, [this] { RefreshRows(); }, Qt::QueuedConnection);
    });
    editor = key_list;
  } else if (column == 1) {
    auto* states = new QComboBox();
    states->addItems({kPressText, kReleaseText});
    states->setCurrentIndex(action.state == kRelease ? 1 : 0);
    connect(states, &QComboBox::activated, this, [this, row](int index) {
      m_editor.SetRowState(row, static_cast<uint16_t>(index));
      QMetaObject::invokeMethod(
          this, [this] { RefreshRows(); }, Qt::QueuedConnection);
    });
    editor = states;
  } else {
    StopRecording();
    auto* delay = new QLineEdit(QString::number(action.delay_ms));
    delay->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,9}")), delay));
    delay->selectAll();
    connect(delay, &QLineEdit::editingFinished, this, [this] {
      QMetaObject::invokeMethod(
          this, [this] { EndCellEdit(); }, Qt::QueuedConnection);
    });
    editor = delay;
  }
  m_cell_editor = editor;
  m_cell_row = row;
  m_cell_column = column;
  m_actions->setItemWidget(item, column, editor);
  editor->setFocus();
}

void MacroPane::EndCellEdit() {
  if (m_cell_editor == nullptr) return;
  QWidget* editor = m_cell_editor;
  const int row = m_cell_row;
  const int column = m_cell_column;
  m_cell_editor = nullptr;
  m_cell_row = -1;
  m_cell_column = -1;
  if (column == 2) {
    const auto* field = qobject_cast<QLineEdit*>(editor);
    if (field != nullptr && row >= 0 && row < static_cast<int>(m_editor.rows().size())) {
      const uint32_t stored = m_editor.CommitDelay(row, field->text().toStdString());
      if (QTreeWidgetItem* item = m_actions->topLevelItem(row))
        item->setText(2, QString::number(stored));
    }
  }
  if (QTreeWidgetItem* item = m_actions->topLevelItem(row))
    m_actions->removeItemWidget(item, column);
  else
    editor->deleteLater();
}

bool MacroPane::MacroReferenced(uint16_t id) const {
  // Every entry of every layer is looked at: a key that names the macro anywhere makes the user
  // decide.
  std::lock_guard lock(m_context.working.lock());
  for (int i = 0; i < keys::kEntryCount; ++i) {
    const keys::KeyEntry entry = m_context.working.entry(i);
    if (entry.type == keys::kEntryMacro && entry.value == id) return true;
  }
  return false;
}

std::string MacroPane::RecordDelayValueName() const {
  return m_context.texts.Text("IDS_MACRO_ACTION_RECORD_DELAY");
}

void MacroPane::RememberRecordDelay(bool on) {
  m_editor.SetRecordDelay(on);
  m_context.settings.Write(RecordDelayValueName(), on ? "1" : "0");
}

void MacroPane::InsertPickedKey() {
  StopRecording();
  EndCellEdit();
  if (m_editor.selected() < 0) return;
  const int row = m_editor.selected_row();
  const uint16_t current = row >= 0 ? m_editor.rows()[static_cast<size_t>(row)].key_code : 0;
  const uint16_t key = m_context.pick_key(&m_dialog, keys::PickerUse::kMacro, current);
  if (key != 0 && m_editor.InsertKeyStroke(key)) RefreshRows();
}

// --- Commands ---

void MacroPane::BindCommands() {
  m_dialog.BindCommand(kInsertKey, this, &MacroPane::InsertPickedKey);
  m_dialog.BindCommand(kNewMacro, [this] {
    EndCellEdit();
    if (!m_editor.NewMacro()) return;
    RefreshMacroList();
    RefreshRows();
  });
  m_dialog.BindCommand(kDeleteMacro, [this] {
    EndCellEdit();
    if (!m_editor.DeleteMacro([this](uint16_t macro_id) { return MacroReferenced(macro_id); }))
      return;
    RefreshMacroList();
    RefreshRows();
  });
  m_dialog.BindCommand(kRecord, [this] {
    if (m_editor.recording()) {
      StopRecording();
    } else {
      StartRecording();
    }
  });
  m_dialog.BindCommand(kDeleteAction, [this] {
    EndCellEdit();
    m_editor.DeleteRow();
    RefreshRows();
  });
  m_dialog.BindCommand(kClearActions, [this] {
    EndCellEdit();
    if (m_editor.ClearRows()) RefreshRows();
  });
  for (const auto& [id, move] :
       {std::pair{kMoveTop, RowMove::kTop}, std::pair{kMoveUp, RowMove::kUp},
        std::pair{kMoveDown, RowMove::kDown}, std::pair{kMoveBottom, RowMove::kBottom}}) {
    m_dialog.BindCommand(id, [this, move] {
      EndCellEdit();
      m_editor.MoveRow(move);
      RefreshRows();
    });
  }
}

}  // namespace tessaron::macros
