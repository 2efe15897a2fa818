#include "keys/widgets/composite_dialog.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <span>

#include "base/trace.h"
#include "keys/key_capture.h"
#include "keys/key_tables.h"
#include "keys/widgets/assignment_edit.h"
#include "keys/widgets/desktop_layout.h"
#include "keys/widgets/key_picker_dialog.h"
#include "profiles/assignments.h"

namespace tessaron::keys {

using namespace composite_id;

namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

constexpr char kCaptureHintFallback[] =
    "Keys the desktop keeps for itself (often Print Screen, the Super key or Alt+Tab) may not "
    "reach this window. The on-screen keyboard can type them.";

// The skin keys of the image buttons and the ordinary controls.
struct Placement {
  int id;
  const char* key;
};
constexpr Placement kImageButtons[] = {
    {kTabKey, "CONTROL_KEY"},          {kTabMacro, "CONTROL_MACRO"},
    {kTabMedia, "CONTROL_MEDIA"},      {kTabFunction, "CONTROL_FUNCTION"},
    {kClear, "CONTROL_CLEAR"},         {kTitle, "CONTROL_TITLE"},
    {kKeyboardButton, "CONTROL_OSK"},  {ui::kIdOk, "CONTROL_OK"},
    {ui::kIdCancel, "CONTROL_CANCEL"}, {kApply, "CONTROL2_APPLY"},
    {kClose, "CONTROL_CLOSE"},
};
constexpr Placement kPlainControls[] = {
    {kPageFrame, "CONTROL_MASK"},
    {kHeading, "KEY_SETTING"},
    {kKeyLabel, "FUNCTION_KEY_SETTING_TISHI"},
    {kMediaLabel, "FUNCTION_KEY_SETTING_TISHI"},
    {kFunctionLabel, "FUNCTION_KEY_SETTING_TISHI"},
    {kKeyField, "FUNC_KEY_INPUT"},
    {kMediaList, "FUNC_MEDIA_SELECT"},
    {kFunctionList, "FUNC_FUNCTION_SELECT"},
};

// Which page shows which controls; the tab, frame and dialog buttons show on every page (the
// macro page's are its pane's).
constexpr int kKeyPageControls[] = {kKeyLabel, kKeyField, kKeyboardButton, kClear, kPickKey};
constexpr int kMediaPageControls[] = {kMediaLabel, kMediaList, kClear};
constexpr int kFunctionPageControls[] = {kFunctionLabel, kFunctionList, kClear};

int PageOf(uint16_t type) {
  if (type == kEntryMacro || type == kEntryMedia || type == kEntryEditFunction) return type;
  return kEntrySingleKey;
}

std::string PagePictures(int page, bool macro_only) {
  switch (page) {
    case kEntryMacro:
      return macro_only ? "macro2" : "macro";
    case kEntryMedia:
      return "media";
    case kEntryEditFunction:
      return "function";
    default:
      return "key";
  }
}

}  // namespace

Tessaron_DlgComposite::Tessaron_DlgComposite(QWidget* owner, std::filesystem::path layout_file,
                                             CompositeContext context, CompositeHooks hooks)
    : ui::CBaseDialog(kTemplateId, owner, std::move(layout_file)),
      m_context(context),
      m_hooks(std::move(hooks)) {
  setModal(true);
  m_capture = std::make_unique<ui::KeyCaptureFilter>(
      [this](const ui::CapturedKey& key) { return OnCapturedKey(key); });
  if (!m_hooks.start_program) {
    m_hooks.start_program = [](const QString& program) {
      return QProcess::startDetached(program, {});
    };
  }
  if (!m_hooks.pick_key) {
    m_hooks.pick_key = [this](QWidget* parent, PickerUse use, uint16_t current) {
      return PickKey(parent, m_context.texts, use, current);
    };
  }
  BuildControls();
  BindCommands();
}

Tessaron_DlgComposite::~Tessaron_DlgComposite() { m_capture->Remove(); }

void Tessaron_DlgComposite::SetTarget(int entry_number, int key_control_id, QRect key_screen_rect,
                                      QString key_name) {
  m_key_name = std::move(key_name);
  m_entry_number = entry_number;
  m_key_control_id = key_control_id;
  m_macro_only = key_control_id == kMacroOnlyOpener;
  m_key_rect = key_screen_rect;
}

QString Tessaron_DlgComposite::EditedKeyShown() const {
  return m_edited_key != nullptr && m_edited_key->isVisibleTo(this) ? m_key_name : QString();
}

QString Tessaron_DlgComposite::EntryName() const {
  if (m_entry_number >= kGKeyFirstEntry) {
    const int g = (m_entry_number - kGKeyFirstEntry) % kGKeysPerBank + 1;
    const bool bank_b = m_entry_number >= kGKeyFirstEntry + kGKeysPerBank;
    return QStringLiteral("G%1 (%2)").arg(g).arg(bank_b ? QLatin1Char('B') : QLatin1Char('A'));
  }
  if (!m_key_name.isEmpty()) return m_key_name;  // as the opener labels it
  return Q(KeyName(KeyIndexToCode(static_cast<uint16_t>(m_entry_number)), m_context.texts));
}

QString Tessaron_DlgComposite::KeptNote() const {
  return m_kept_note->isVisibleTo(this) ? m_kept_note->text() : QString();
}

bool Tessaron_DlgComposite::ApplyEnabled() const {
  const QWidget* apply = Control(kApply);
  return apply != nullptr && apply->isEnabled();
}

// --- Controls ---

void Tessaron_DlgComposite::BuildControls() {
  setStyleSheet(QStringLiteral(
      "QLabel { color: #E4E4E4; background: transparent; }"
      "QCheckBox { color: #E4E4E4; background: transparent; }"
      // Without a frame of its own the unticked box vanishes on the dark page.
      "QCheckBox::indicator { width: 14px; height: 14px; border: 1px solid #9AA2B0;"
      " border-radius: 3px; background: #1B1F27; }"
      "QCheckBox::indicator:checked { background: #2F9E94; border-color: #2F9E94; }"
      "QLineEdit, QComboBox { color: #F0F2F6; background: #1B1F27; border: 1px solid #3A404C;"
      " border-radius: 4px; padding: 2px 6px; }"
      "QTreeWidget { color: #F0F2F6; background: #14171D; border: 1px solid #3A404C;"
      " alternate-background-color: #191D24; }"
      "QTreeWidget::item:selected { background: #1D746C; }"
      // The drop-down lists: the page's colours, and rows with room to read and hit.
      "QComboBox QAbstractItemView { color: #F0F2F6; background: #14171D; border: 1px solid "
      "#3A404C;"
      " selection-color: #FFFFFF; selection-background-color: #1D746C; outline: 0; }"
      "QComboBox QAbstractItemView::item { min-height: 26px; padding: 0 8px; }"
      "QHeaderView::section { color: #C8CCD4; background: #232833; border: none; padding: 3px; }"));
  // The page frame lies under every other control.
  m_frame = new QLabel(this);
  RegisterControl(kPageFrame, m_frame);
  m_heading = new QLabel(this);
  RegisterControl(kHeading, m_heading);
  QFont label_font(QStringLiteral("Tahoma"));
  label_font.setPointSizeF(10.8);
  m_heading->setFont(label_font);
  QFont small_font = font();
  small_font.setPointSizeF(8.5);
  for (int id : {kKeyLabel, kMediaLabel, kFunctionLabel}) {
    auto* label = new QLabel(this);
    label->setFont(label_font);
    RegisterControl(id, label);
  }
  // Beside the title the skin draws in its header.
  m_edited_key = new QLabel(this);
  m_edited_key->setObjectName(QStringLiteral("edited_key"));
  m_edited_key->setGeometry(190, 10, 380, 30);
  m_edited_key->setStyleSheet(
      QStringLiteral("color: #2ec4b6; background: transparent; font-weight: bold;"));
  m_edited_key->hide();
  m_hint = new QLabel(this);
  m_hint->setWordWrap(true);
  m_hint->setObjectName(QStringLiteral("capture_hint"));
  m_kept_note = new QLabel(this);
  m_kept_note->setWordWrap(true);
  m_kept_note->setObjectName(QStringLiteral("kept_note"));
  m_kept_note->setFont(small_font);
  m_kept_note->hide();

  m_key_field = new QLineEdit(this);
  m_key_field->setReadOnly(true);
  m_key_field->setFocusPolicy(Qt::NoFocus);
  RegisterControl(kKeyField, m_key_field);

  m_media = new QComboBox(this);
  RegisterControl(kMediaList, m_media);
  connect(m_media, &QComboBox::activated, this, [this] { EnableApply(true); });
  m_functions = new QComboBox(this);
  RegisterControl(kFunctionList, m_functions);
  connect(m_functions, &QComboBox::activated, this, [this] { EnableApply(true); });

  m_macro_pane = std::make_unique<macros::MacroPane>(
      *this,
      macros::MacroPaneContext{m_context.working, m_context.texts, m_context.prompter,
                               m_context.settings, m_context.clock, [this] { EnableApply(true); },
                               [this](QWidget* parent, PickerUse use, uint16_t current) {
                                 return m_hooks.pick_key(parent, use, current);
                               }});
  // The pane's controls take the dialog's look.
  for (int id : {kMacroLabel, kCyclesLabel, kRecordDelayLabel})
    Control(id)->setFont(id == kMacroLabel ? label_font : small_font);

  // Plain buttons: the skin has no place or pictures for them; they sit beside the controls
  // they serve (see SetPageFaces and MacroPane::PlaceButtons).
  const QString plain_button = QStringLiteral(
      "QPushButton { color: #F0F2F6; background: #2A303B; border: 1px solid #3A404C; "
      "border-radius: 4px;"
      " padding: 2px 10px; } QPushButton:hover { background: #343B48; }"
      " QPushButton:disabled { color: #6A707C; }");
  m_pick_key = new QPushButton(this);
  RegisterControl(kPickKey, m_pick_key);
  for (int id : {kPickKey, kInsertKey}) ControlAs<QPushButton>(id)->setStyleSheet(plain_button);

  for (const Placement& p : kImageButtons) {
    auto* button = new ui::CPngButton(this);
    RegisterControl(p.id, button);
  }
  ui::CaptionStyle tab_style;
  tab_style.font_family = QStringLiteral("Arial Unicode MS");
  tab_style.point_size = 10;
  for (int id : {kTabKey, kTabMacro, kTabMedia, kTabFunction})
    Button(id)->SetCaptionStyle(tab_style);
  ui::CaptionStyle button_style;
  button_style.font_family = QStringLiteral("Arial Unicode MS");
  button_style.point_size = 9;
  for (int id : {ui::kIdOk, ui::kIdCancel, kNewMacro, kDeleteMacro, kRecord, kDeleteAction,
                 kClearActions, kMoveTop, kMoveUp, kMoveDown, kMoveBottom}) {
    Button(id)->SetCaptionStyle(button_style);
  }
}

void Tessaron_DlgComposite::PlaceControls() {
  for (const Placement& p : kPlainControls) {
    PlaceControl(p.id, p.key, text::DisableRule::kNeverDisable);
  }
}

void Tessaron_DlgComposite::SetPageFaces(int page) {
  const std::string set = PagePictures(page, m_macro_only);
  const bool has_disabled = set == "macro" || set == "macro2";
  const ui::ButtonFaces faces =
      Faces(set + "_normal.jpg", set + "_over.jpg", set + "_down.jpg",
            has_disabled ? set + "_disable.jpg" : set + "_normal.jpg", set + "_down.jpg");
  for (const Placement& p : kImageButtons) PlaceImageButton(p.id, p.key, faces);
  m_macro_pane->PlaceButtons(faces, m_frame->geometry());
  // Under the key field and its buttons: what cannot be captured here.
  const QRect field = m_key_field->geometry();
  int below = field.y() + field.height();
  for (int id : {kKeyboardButton, kClear}) {
    const QRect r = Control(id)->geometry();
    if (r.x() < field.x() + field.width() && r.y() >= field.y())
      below = std::max(below, r.y() + r.height());
  }
  m_hint->setGeometry(field.x(), below + 12, std::max(field.width(), 380), 54);
  const QRect frame_rect = m_frame->geometry();
  const int frame_right = frame_rect.isEmpty() ? width() : frame_rect.x() + frame_rect.width();
  const int pick_x = field.x() + field.width() + 8;
  m_pick_key->setGeometry(pick_x, field.y(), std::max(frame_right - 20 - pick_x, 120),
                          field.height());
  // Beside the dialog's buttons, from the frame's left edge.
  if (const QWidget* apply = Control(kApply)) {
    const int left = m_frame->geometry().x();
    const QRect a = apply->geometry();
    m_kept_note->setGeometry(left, a.y(), std::max(a.x() - left - 8, 0), a.height());
  }
  // The frame shows the page's own picture at its rectangle.
  const QRect frame = m_frame->geometry();
  m_frame->setPixmap(faces.normal.copy(frame));
  Button(kTabKey)->SetSelected(page == kEntrySingleKey);
  Button(kTabMacro)->SetSelected(page == kEntryMacro);
  Button(kTabMedia)->SetSelected(page == kEntryMedia);
  Button(kTabFunction)->SetSelected(page == kEntryEditFunction);
  if (m_macro_only) {
    for (int id : {kTabKey, kTabMedia, kTabFunction, kClear}) Button(id)->setEnabled(false);
  }
  // Captionless tabs that cannot be pressed would only puzzle: the macro editor shows none.
  for (int id : {kTabKey, kTabMedia, kTabFunction}) Button(id)->setVisible(!m_macro_only);
}

void Tessaron_DlgComposite::ApplyTexts() {
  const TextSource& t = m_context.texts;
  m_heading->setText(
      Q(t.Text(m_macro_only ? "IDS_KEYBOARD_EDIT_TISHI" : "IDS_KEYBOARD_KEY_SETTING")));
  // Task switchers and screen readers show the title: it names the key.
  setWindowTitle(m_macro_only ? m_heading->text()
                              : m_heading->text() + QStringLiteral(": ") + EntryName());
  Button(kTabKey)->setText(m_macro_only ? QString() : Q(t.Text("IDS_COMPOSITE_SELECT_KEY")));
  Button(kTabMacro)->setText(Q(t.Text("IDS_COMPOSITE_SELECT_MACRO")));
  Button(kTabMedia)->setText(m_macro_only ? QString() : Q(t.Text("IDS_COMPOSITE_SELECT_MEDIA")));
  Button(kTabFunction)
      ->setText(m_macro_only ? QString() : Q(t.Text("IDS_COMPOSITE_SELECT_FUNCTION")));
  Button(ui::kIdOk)->setText(Q(t.Text("IDS_COMPOSITE_OK")));
  Button(ui::kIdCancel)->setText(Q(t.Text("IDS_COMPOSITE_CANCEL")));
  ControlAs<QLabel>(kKeyLabel)->setText(Q(t.Text("IDS_KEYBOARD_KEY_SINGLE")));
  ControlAs<QLabel>(kMediaLabel)->setText(Q(t.Text("IDS_MEDIA_EDIT")));
  ControlAs<QLabel>(kFunctionLabel)->setText(Q(t.Text("IDS_FUNCTION_EDIT")));
  m_key_field->setPlaceholderText(Q(t.Text("IDS_KEY_PROMPT")));
  m_pick_key->setText(Q(t.Text("IDS_KEY_PICKER_BUTTON")));
  std::string hint = t.Text("IDS_KEY_CAPTURE_HINT");
  if (hint == "#Error" || hint.empty()) hint = kCaptureHintFallback;
  m_hint->setText(Q(hint));
  m_kept_note->setText(Q(t.Text("IDS_KEY_KEPT_BY_PROGRAM")));
  m_macro_pane->ApplyTexts();
}

// --- Opening ---

void Tessaron_DlgComposite::OnInitDialog() {
  ui::CBaseDialog::OnInitDialog();  // the skin
  const TextSource& t = m_context.texts;
  ++m_open_count;
  m_open = true;
  PlaceControls();

  m_media->clear();
  for (const MediaFunction& media : MediaList()) m_media->addItem(Q(KeyName(media.key_code, t)));
  m_media->setCurrentIndex(0);
  m_functions->clear();
  for (int i = 0; i < kEditFunctionCount; ++i)
    m_functions->addItem(Q(t.Text(EditFunctionNameId(i))));
  m_functions->setCurrentIndex(0);

  m_macro_pane->Open();

  m_type = kEntryDefault;
  m_value = 0;
  {
    std::lock_guard lock(m_context.working.lock());
    m_layer = m_context.current_layer();
    // Without a layer there is no entry to read: the dialog starts as for a default key.
    if (m_layer >= 0) {
      const KeyEntry entry = profiles::GetEntry(m_context.working, m_layer, m_entry_number);
      m_type = entry.type;
      m_value = entry.value;
    }
  }
  for (int id : {kTabKey, kTabMedia, kTabFunction, kClear}) Button(id)->setEnabled(!m_macro_only);
  for (int id : {kKeyLabel, kMediaLabel, kFunctionLabel}) Control(id)->setVisible(!m_macro_only);
  // The keyboard has no slot for G keys and never receives its default profile.
  m_kept_note->setVisible(m_entry_number >= kGKeyFirstEntry || m_macro_only ||
                          m_layer == kLayerCount - 1);
  if (m_macro_only) m_type = kEntryMacro;

  m_captured = 0;
  m_key_field->clear();
  ShowPage(true);
  EnableApply(false);
  ApplyTexts();

  // Wayland ignores a window's own position: the compositor places the dialog, maybe over the key.
  const bool placeable = !QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
  m_edited_key->setText(m_key_name.isEmpty() ? QString()
                                             : QStringLiteral("\u2013  %1").arg(m_key_name));
  m_edited_key->setVisible(!placeable && !m_key_name.isEmpty());
  if (m_edited_key->isVisibleTo(this) && trace::Enabled(trace::Category::kUi)) {
    trace::Message(trace::Category::kUi,
                   "assignment dialog names its key: " + m_key_name.toStdString());
  }
  if (placeable && !m_key_rect.isEmpty()) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QSize area = screen != nullptr ? screen->size() : QSize(1920, 1080);
    const ScreenPoint at =
        PlaceBesideKey({m_key_rect.left(), m_key_rect.top(), m_key_rect.left() + m_key_rect.width(),
                        m_key_rect.top() + m_key_rect.height()},
                       width(), height(), area.width(), area.height());
    move(at.x, at.y);
  }
}

// --- Pages ---

void Tessaron_DlgComposite::ShowPage(bool initial) {
  const int page = PageOf(m_type);
  SetPageFaces(page);
  auto set_visible = [this](std::span<const int> ids, bool visible) {
    for (int id : ids) {
      if (QWidget* control = Control(id)) control->setVisible(visible);
    }
  };
  set_visible(kKeyPageControls, false);
  set_visible(kMediaPageControls, false);
  set_visible(kFunctionPageControls, false);
  m_macro_pane->SetShown(false);
  m_hint->setVisible(false);
  m_macro_pane->EndEditing();
  switch (page) {
    case kEntryMacro:
      m_macro_pane->SetShown(true);
      break;
    case kEntryMedia:
      set_visible(kMediaPageControls, true);
      break;
    case kEntryEditFunction:
      set_visible(kFunctionPageControls, true);
      break;
    default:
      set_visible(kKeyPageControls, true);
      m_hint->setVisible(QGuiApplication::platformName() != QLatin1String("windows"));
      break;
  }
  if (m_macro_only) {
    for (int id : {kKeyLabel, kMediaLabel, kFunctionLabel}) Control(id)->setVisible(false);
  }

  if (page == kEntrySingleKey) {
    m_capture->Install();
    if (initial) {
      m_captured = m_type == kEntrySingleKey ? static_cast<uint16_t>(m_value) : 0;
      if (m_type == kEntrySingleKey && m_captured != 0)
        m_key_field->setText(Q(KeyLabel(m_captured, m_context.texts, ActiveKeyLayout())));
    }
  } else {
    m_capture->Remove();
  }
  if (page == kEntryMacro) m_macro_pane->Load(m_value);
  if (initial && page == kEntryMedia && m_value < kMediaCount)
    m_media->setCurrentIndex(static_cast<int>(m_value));
  if (initial && page == kEntryEditFunction &&
      m_value < static_cast<uint32_t>(kEditFunctionCount)) {
    m_functions->setCurrentIndex(static_cast<int>(m_value));
  }
}

void Tessaron_DlgComposite::PressTab(uint16_t type) {
  if (type == kEntrySingleKey) {
    if (m_type == kEntryDefault || m_type == kEntrySingleKey) return;
  } else if (m_type == type) {
    return;
  }
  m_type = type;
  ShowPage(false);
  EnableApply(true);
}

void Tessaron_DlgComposite::Clear() {
  PressTab(kEntrySingleKey);
  if (m_type == kEntrySingleKey) {
    m_key_field->clear();
    m_captured = 0;
    m_type = kEntryDefault;
    EnableApply(true);
  }
}

void Tessaron_DlgComposite::EnableApply(bool on) {
  if (QWidget* apply = Control(kApply)) apply->setEnabled(on);
}

// --- Capture ---

bool Tessaron_DlgComposite::OnCapturedKey(const ui::CapturedKey& key) {
  if (!isVisible()) return false;
  switch (SingleKeyVerdict(key.key_code, key.release, key.auto_repeat)) {
    case CaptureVerdict::kPassOn:
      return false;
    case CaptureVerdict::kSwallow:
      return true;
    case CaptureVerdict::kAccept:
      break;
  }
  m_captured = key.key_code;
  if (trace::Enabled(trace::Category::kUi)) {
    char line[32];
    std::snprintf(line, sizeof line, "captured key 0x%03x", m_captured);
    trace::Message(trace::Category::kUi, line);
  }
  m_key_field->setText(Q(KeyLabel(m_captured, m_context.texts, ActiveKeyLayout())));
  m_type = kEntrySingleKey;
  EnableApply(true);
  return true;
}

QStringList Tessaron_DlgComposite::OnScreenKeyboards() {
#ifdef Q_OS_WIN
  return {QStringLiteral("osk.exe")};
#else
  return {QStringLiteral("onboard"), QStringLiteral("florence")};
#endif
}

void Tessaron_DlgComposite::StartOnScreenKeyboard() {
  for (const QString& name : OnScreenKeyboards()) {
    const QString program = QStandardPaths::findExecutable(name);
    if (!program.isEmpty()) {
      m_hooks.start_program(program);
      return;
    }
  }
  // The button would otherwise do nothing at all.
  m_context.prompter.Message(m_context.texts.Text("IDS_KEY_NO_OSK"));
}

void Tessaron_DlgComposite::PickKeyForPage() {
  // The picker's own typing must not be captured as the key.
  m_capture->Remove();
  const uint16_t current = m_type == kEntrySingleKey ? m_captured : 0;
  const uint16_t key = m_hooks.pick_key(this, PickerUse::kAssignment, current);
  if (PageOf(m_type) == kEntrySingleKey) m_capture->Install();
  if (key == 0) return;
  if (const int media = MediaIndexOfKey(key); media >= 0) {
    // The key map holds media keys as media entries.
    PressTab(kEntryMedia);
    m_media->setCurrentIndex(media);
    EnableApply(true);
    return;
  }
  m_captured = key;
  m_key_field->setText(Q(KeyLabel(m_captured, m_context.texts, ActiveKeyLayout())));
  m_type = kEntrySingleKey;
  EnableApply(true);
}

// --- Commands ---

void Tessaron_DlgComposite::BindCommands() {
  BindCommand(kTabKey, [this] { PressTab(kEntrySingleKey); });
  BindCommand(kTabMacro, [this] { PressTab(kEntryMacro); });
  BindCommand(kTabMedia, [this] { PressTab(kEntryMedia); });
  BindCommand(kTabFunction, [this] { PressTab(kEntryEditFunction); });
  BindCommand(kClear, this, &Tessaron_DlgComposite::Clear);
  BindCommand(kKeyboardButton, this, &Tessaron_DlgComposite::StartOnScreenKeyboard);
  BindCommand(kPickKey, this, &Tessaron_DlgComposite::PickKeyForPage);
  BindCommand(kApply, [this] { DoApply(); });
  BindCommand(kClose, [this] { SendCommand(ui::kIdCancel); });
}

bool Tessaron_DlgComposite::DoApply() {
  // The macro list first: keys whose macro went away are unbound.
  const profiles::MacroCommitResult commit = m_macro_pane->Commit();
  if (m_hooks.reset_key_button) {
    for (int index : commit.unbound) m_hooks.reset_key_button(index);
  }
  if (!commit.changed.empty() && m_hooks.enable_main_apply) m_hooks.enable_main_apply();

  const macros::MacroChoice macro = m_macro_pane->Choice();
  // After a delete nothing is selected: the key stays as the delete left it.
  const bool nothing_chosen = m_type == kEntryMacro && macro.nothing_chosen;
  AssignmentChoice choice;
  choice.type = m_type;
  choice.captured_key = m_captured;
  choice.macro_list_empty = macro.list_empty;
  choice.macro_id = macro.macro_id;
  choice.loop_count = macro.loop_count;
  choice.media_index = static_cast<uint32_t>(std::max(m_media->currentIndex(), 0));
  choice.function_index = static_cast<uint32_t>(std::max(m_functions->currentIndex(), 0));
  const NewAssignment assignment = BuildAssignment(m_entry_number, choice);

  bool stored = false;
  {
    std::unique_lock lock(m_context.working.lock());
    const int layer = m_context.current_layer();
    if (nothing_chosen) {
      stored = true;
    } else if (layer >= 0) {
      profiles::SetAssignment(m_context.working, layer, m_entry_number, assignment.type,
                              assignment.code, assignment.value);
      stored = true;
    }
  }
  if (!stored) {
    m_context.prompter.Message(m_context.texts.Text("IDS_KEY_APPLY_PROMPT"));
    return false;
  }
  if (m_hooks.refresh_key_button) m_hooks.refresh_key_button(m_entry_number);
  if (m_hooks.refresh_tooltips) m_hooks.refresh_tooltips();
  EnableApply(false);
  m_macro_pane->ClearModified();
  if (m_hooks.enable_main_apply) m_hooks.enable_main_apply();
  return true;
}

void Tessaron_DlgComposite::OnOK() {
  DoApply();
  Closing();
  ui::CBaseDialog::OnOK();
}

void Tessaron_DlgComposite::CloseForAbsentKeyboard() {
  if (!isVisible()) return;
  const bool edited = ApplyEnabled() && DoApply();
  Closing();
  ui::CBaseDialog::OnCancel();
  std::string text = m_context.texts.Text("IDS_KEYBOARD_GONE_CLOSED");
  if (edited) text += " " + m_context.texts.Text("IDS_KEYBOARD_GONE_KEPT");
  // After the close: the keyboard's removal is not held up by the question.
  QMetaObject::invokeMethod(
      this, [this, text] { m_context.prompter.Message(text); }, Qt::QueuedConnection);
}

void Tessaron_DlgComposite::OnCancel() {
  Closing();
  ui::CBaseDialog::OnCancel();
}

void Tessaron_DlgComposite::Closing() {
  if (!m_open) return;
  m_open = false;
  m_capture->Remove();
  m_macro_pane->Close();
  EnableApply(false);
  --m_open_count;
  if (m_hooks.closed) m_hooks.closed(m_key_control_id);
}

void Tessaron_DlgComposite::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_F1) {
    if (!m_macro_pane->Recording() && m_hooks.help) m_hooks.help();
    event->accept();
    return;
  }
  ui::CBaseDialog::keyPressEvent(event);
}

}  // namespace tessaron::keys
