#include "keys/widgets/keyboard_view.h"

#include <cstring>
#include <mutex>

#include "keys/key_tables.h"
#include "keys/widgets/assignment_edit.h"
#include "keys/widgets/desktop_layout.h"
#include "profiles/assignments.h"

namespace tessaron::keys {

using namespace view_id;

namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

constexpr int kFnColumns = 4;  // F1..F4 share their row with D1..D6

std::string DButtonSkinKey(int d) { return "FUNC_D" + std::to_string(d + 1); }

}  // namespace

KeyboardView::KeyboardView(KeyboardViewContext context, KeyboardViewHooks hooks)
    : m_context(context), m_hooks(std::move(hooks)) {
  m_run_dialog = [](Tessaron_DlgComposite& dialog) { dialog.exec(); };
}

KeyboardView::~KeyboardView() = default;

Tessaron_DlgComposite& KeyboardView::Dialog() {
  if (m_dialog.isNull()) {
    CompositeHooks hooks;
    hooks.enable_main_apply = [this] {
      if (m_hooks.enable_apply) m_hooks.enable_apply();
    };
    // The edited key's look comes with the refresh of every tooltip.
    hooks.refresh_tooltips = [this] { RefreshKeyTooltips(); };
    hooks.reset_key_button = [this](int table_index) {
      ResetKeyButton(table_index % kEntriesPerLayer);
    };
    hooks.help = [this] {
      if (m_hooks.help) m_hooks.help();
    };
    hooks.closed = [this](int control_id) {
      if (ui::CPngButton* button = m_context.window.Button(control_id)) button->setDown(false);
    };
    m_dialog = new Tessaron_DlgComposite(
        &m_context.window, m_context.composite_layout,
        CompositeContext{m_context.working, m_context.current_layer, m_context.texts,
                         m_context.prompter, m_context.settings, m_context.clock},
        std::move(hooks));
  }
  return *m_dialog;
}

ui::CPngButton* KeyboardView::KeyButtonOf(const KeyButton& key) const {
  return m_context.window.Button(key.control_id);
}

// --- Building ---

void KeyboardView::Build() {
  ui::CBaseDialog& w = m_context.window;
  m_faces = w.Faces("main_normal.jpg", "main_over.jpg", "main_down.jpg", "main_normal.jpg",
                    "main_disable.jpg");
  m_mark0 = w.StatePicture("main_color0.jpg");
  m_mark1 = w.StatePicture("main_color1.jpg");
  for (const KeyButton& key : KeyButtons())
    w.PlaceImageButton(key.control_id, KeyButtonSkinKey(key), m_faces);
  ui::CaptionStyle g_caption;
  g_caption.font_family = QStringLiteral("Arial Unicode MS");
  g_caption.point_size = 9;
  for (int g = 0; g < kGButtonCount; ++g) {
    ui::CPngButton* button =
        w.PlaceImageButton(kGButtonIds[static_cast<size_t>(g)], GButtonSkinKey(g), m_faces);
    button->SetCaptionStyle(g_caption);
    if (g >= 5) button->setEnabled(false);
  }
  w.PlaceImageButton(kFnButtonId, "KEY_FN", m_faces);
  for (int d = 0; d < static_cast<int>(kDButtonIds.size()); ++d) {
    w.PlaceImageButton(kDButtonIds[static_cast<size_t>(d)], DButtonSkinKey(d), m_faces);
  }
  ui::CaptionStyle caption;
  caption.font_family = QStringLiteral("Arial Unicode MS");
  caption.point_size = 9;
  w.PlaceImageButton(kMacroButton, "FUNC_MACRO", m_faces)->SetCaptionStyle(caption);
  w.PlaceImageButton(kResetAll, "FUNC_DEFAULT", m_faces)->SetCaptionStyle(caption);
  w.PlaceImageButton(kSwitchMode, "FUNC_SWITCH", m_faces)->SetCaptionStyle(caption);
  w.PlaceImageButton(kPageLeft, "FLIP_1", m_faces);
  w.PlaceImageButton(kPageRight, "FLIP_2", m_faces);
  w.PlaceImageButton(kPageIndicator, "FLIP_0", m_faces);
  if (w.Button(kBankIndicator) == nullptr) w.PlaceImageButton(kBankIndicator, "LOCK_AB", m_faces);
  m_colour_keys = false;
  SetSwitchText();
  OnBankChanged();
  ApplyFlip();
  ApplyKeyLayout();
  BindCommands();
}

void KeyboardView::ApplyKeyLayout() {
  const KeyLayout* layout = ActiveKeyLayout();
  // Only a layout that differs from the printed legends needs the picture decoded.
  std::optional<QImage> picture;
  for (const KeyButton& key : KeyButtons()) {
    ui::CPngButton* button = KeyButtonOf(key);
    if (button == nullptr) continue;
    for (KeyLegendPatch* old : button->findChildren<KeyLegendPatch*>(Qt::FindDirectChildrenOnly))
      delete old;
    if (layout == nullptr) continue;
    LayoutLegend legend = layout->Legend(key.key_code);
    if (legend.base.empty()) continue;
    const KeyRecord& record = KeyTable()[KeyCodeToIndex(key.key_code)];
    const std::string printed_shifted =
        record.label_kind == kLabelShiftedSymbol ? record.alt_label : "";
    if (legend.base == record.english && legend.shifted == printed_shifted) continue;
    // The cap's own colour, beside its printed legend.
    const QRect r = button->geometry();
    const QPoint sample(r.x() + std::max(2, r.width() / 14), r.y() + r.height() / 2);
    if (!picture) picture = m_faces.normal.toImage();
    const QColor cap =
        picture->valid(sample) ? picture->pixelColor(sample) : QColor(0x2A, 0x2F, 0x38);
    new KeyLegendPatch(button, std::move(legend), cap);
  }
  RefreshKeyTooltips();
}

void KeyboardView::BindCommands() {
  ui::CBaseDialog& w = m_context.window;
  w.BindCommand(kMacroButton, [this] {
    OpenDialog(GEntryNumber(kGButtonCount - 1, m_context.link_state.BankB()),
               composite_id::kMacroOnlyOpener);
  });
  w.BindCommand(kSwitchMode, [this] { ToggleColourKeysMode(); });
  w.BindCommand(kResetAll, [this] { ResetAllKeys(); });
  for (const int id : {kPageLeft, kPageRight}) {
    w.BindCommand(id, [this] {
      m_context.settings.Write(kFlipValueName, Flip() == 1 ? "0" : "1");
      ApplyFlip();
    });
  }
  const auto bind_key = [this, &w](int id) {
    w.BindCommand(id, [this, id] { ClickKeyButton(id); });
  };
  for (const KeyButton& key : KeyButtons()) bind_key(key.control_id);
  for (const int id : kGButtonIds) bind_key(id);
  for (const int id : kDButtonIds) bind_key(id);
  bind_key(kFnButtonId);
}

void KeyboardView::OnLanguage(int) {
  for (auto [id, text] :
       {std::pair{kMacroButton, "IDS_MAIN_MACRO"}, std::pair{kResetAll, "IDS_MAIN_DEFAULT"}}) {
    if (ui::CPngButton* button = m_context.window.Button(id))
      button->setText(QString::fromStdString(m_context.texts.Text(text)));
  }
  SetSwitchText();
  RefreshKeyTooltips();
}

void KeyboardView::OnProfileReloaded() {
  // The marks belong to one profile: after a change of profile by any path (a profile button,
  // the tray menu, the profile dialog, the keyboard's own key) the mode ends, so a click cannot
  // flip a mark of a profile that is no longer shown. A reload of the same profile keeps it.
  const int layer = m_context.current_layer();
  if (layer != m_marks_layer && m_colour_keys) SetColourKeysMode(false);
  m_marks_layer = layer;
  RefreshKeyButtons();
}

void KeyboardView::OnKeyboardRemoved() {
  if (m_dialog && m_dialog->isVisible()) m_dialog->reject();
}

void KeyboardView::OnKeyboardPresence(bool present) {
  if (!present && m_dialog && m_dialog->isVisible()) m_dialog->CloseForAbsentKeyboard();
}

// --- Clicks ---

void KeyboardView::ClickKeyButton(int control_id) {
  if (m_hooks.per_key_colour_on && m_hooks.per_key_colour_on()) {
    if (m_hooks.lighting_click) m_hooks.lighting_click(control_id);
    return;
  }
  if (control_id == kFnButtonId) return;
  const bool bank_b = m_context.link_state.BankB();
  const int g = GButtonNumber(control_id);
  const KeyButton* key = g < 0 ? FindKeyButtonById(control_id) : nullptr;
  if (g < 0 && key == nullptr) return;

  if (m_colour_keys) {
    std::lock_guard lock(m_context.working.lock());
    const int layer = MarkLayer();
    if (layer < 0) return;
    const int entry = layer * kEntriesPerLayer + (g >= 0 ? GMarkEntry(g, bank_b) : key->position);
    KeyEntry stored = m_context.working.entry(entry);
    stored.marked = stored.marked == 0 ? 1 : 0;
    stored.Write(m_context.working.entry_bytes(entry));
    if (ui::CPngButton* button = m_context.window.Button(control_id)) {
      button->SetMarks(m_mark0, m_mark1, true, static_cast<int>(stored.marked));
    }
    if (m_hooks.enable_apply) m_hooks.enable_apply();
    return;
  }
  OpenDialog(g >= 0 ? GEntryNumber(g, bank_b) : KeyCodeToIndex(key->key_code), control_id);
}

void KeyboardView::OpenDialog(int entry_number, int control_id) {
  Tessaron_DlgComposite& dialog = Dialog();
  QRect key_rect;
  QString name;
  if (ui::CPngButton* button = m_context.window.Button(control_id)) {
    button->setDown(true);
    key_rect = QRect(button->mapToGlobal(QPoint(0, 0)), button->size());
    name = button->text().simplified();
  }
  // Most keys carry their name in the picture, not as a caption.
  if (const KeyButton* key = FindKeyButtonById(control_id); name.isEmpty() && key != nullptr) {
    name = QString::fromStdString(KeyName(key->key_code, m_context.texts));
  }
  dialog.SetTarget(entry_number, control_id, key_rect, name);
  m_run_dialog(dialog);
}

// --- Looks and tooltips ---

void KeyboardView::KeyTooltip(ui::CPngButton& button, const std::string& head,
                              const KeyEntry& entry) {
  std::string text;
  {
    std::lock_guard lock(m_context.working.lock());
    text = KeyTooltipText(head, entry, m_context.working.macros(), m_context.texts);
  }
  button.SetTooltipText(Q(text));
  button.SetSelected(entry.type != kEntryDefault);
}

void KeyboardView::RefreshKeyTooltips() {
  std::lock_guard lock(m_context.working.lock());
  const int layer = m_context.current_layer();
  if (layer < 0) return;
  const bool bank_b = m_context.link_state.BankB();
  for (int g = 0; g < kGButtonCount; ++g) {
    if (ui::CPngButton* button = m_context.window.Button(kGButtonIds[static_cast<size_t>(g)])) {
      KeyTooltip(*button, GButtonHead(g),
                 profiles::GetEntry(m_context.working, layer, GEntryNumber(g, bank_b)));
    }
  }
  for (const KeyButton& key : KeyButtons()) {
    if (ui::CPngButton* button = KeyButtonOf(key)) {
      KeyTooltip(*button, KeyLabel(key.key_code, m_context.texts, ActiveKeyLayout()),
                 profiles::GetEntry(m_context.working, layer, KeyCodeToIndex(key.key_code)));
    }
  }
}

void KeyboardView::RefreshKeyButtons() {
  RefreshKeyTooltips();  // the assigned looks come with the tooltips
  if (m_colour_keys) DrawMarks();
  ApplyFlip();
}

void KeyboardView::ResetKeyButton(int entry_number) {
  ui::CPngButton* button = nullptr;
  std::string head;
  if (IsGEntry(entry_number)) {
    const int g = (entry_number - kGKeyFirstEntry) % kGKeysPerBank;
    button = m_context.window.Button(kGButtonIds[static_cast<size_t>(g)]);
    head = GButtonHead(g);
  } else if (const KeyButton* key =
                 FindKeyButtonByCode(KeyIndexToCode(static_cast<uint16_t>(entry_number)))) {
    button = KeyButtonOf(*key);
    head = KeyLabel(key->key_code, m_context.texts, ActiveKeyLayout());
  }
  if (button != nullptr) KeyTooltip(*button, head, KeyEntry{});
}

void KeyboardView::ResetAllKeys() {
  // With the per-key colours on, the reset also replaces the ten named layouts: the question
  // says so, and where they are kept.
  const bool layouts_too = m_hooks.per_key_colour_on && m_hooks.per_key_colour_on();
  if (!m_context.prompter.AskYesNo(
          m_context.texts.Text(layouts_too ? "IDS_MAIN_PROMPT_DEFAULT_LAYOUTS"
                                           : "IDS_MAIN_PROMPT_DEFAULT"),
          true)) {
    return;
  }
  bool reset = false;
  {
    std::lock_guard lock(m_context.working.lock());
    const int layer = m_context.current_layer();
    if (layer >= 0) {
      const bool bank_b = m_context.link_state.BankB();
      auto clear = [&](int entry_number) {
        const int index = layer * kEntriesPerLayer + entry_number;
        std::memset(m_context.working.entry_bytes(index), 0, kEntrySize);
        // A G entry keeps its G code, as in the default table.
        KeyEntry entry;
        entry.code = GCodeOfEntry(entry_number);
        entry.Write(m_context.working.entry_bytes(index));
      };
      for (int g = 0; g < kGButtonCount; ++g) clear(GEntryNumber(g, bank_b));
      for (const KeyButton& key : KeyButtons()) clear(KeyCodeToIndex(key.key_code));
      reset = true;
    }
  }
  if (reset) {
    for (int g = 0; g < kGButtonCount; ++g) ResetKeyButton(kGKeyFirstEntry + g);
    for (const KeyButton& key : KeyButtons()) ResetKeyButton(KeyCodeToIndex(key.key_code));
    if (m_hooks.enable_apply) m_hooks.enable_apply();
  }
  if (layouts_too && m_hooks.restore_lighting_defaults) m_hooks.restore_lighting_defaults();
  if (m_hooks.run_apply) m_hooks.run_apply();
}

// --- Colour-keys mode ---

int KeyboardView::MarkLayer() {
  const int layer = m_context.current_layer();
  return layer > 2 ? 0 : layer;
}

void KeyboardView::SetSwitchText() {
  if (ui::CPngButton* button = m_context.window.Button(kSwitchMode)) {
    button->setText(
        QString::fromLatin1(m_colour_keys ? kSwitchToFunctionKeys : kSwitchToColourKeys));
  }
}

void KeyboardView::ToggleColourKeysMode() {
  m_marks_layer = m_context.current_layer();
  SetColourKeysMode(!m_colour_keys);
}

void KeyboardView::SetColourKeysMode(bool on) {
  m_colour_keys = on;
  SetSwitchText();
  DrawMarks();
  if (m_hooks.colour_keys_mode_changed) m_hooks.colour_keys_mode_changed(on);
}

void KeyboardView::DrawMarks() {
  if (!m_colour_keys) {
    for (int id : kGButtonIds) {
      if (ui::CPngButton* button = m_context.window.Button(id))
        button->SetMarks(m_mark0, m_mark1, false, 0);
    }
    for (const KeyButton& key : KeyButtons()) {
      if (ui::CPngButton* button = KeyButtonOf(key)) button->SetMarks(m_mark0, m_mark1, false, 0);
    }
    return;
  }
  std::lock_guard lock(m_context.working.lock());
  const int layer = MarkLayer();
  if (layer < 0) return;
  const bool bank_b = m_context.link_state.BankB();
  for (int g = 0; g < kGButtonCount; ++g) {
    if (ui::CPngButton* button = m_context.window.Button(kGButtonIds[static_cast<size_t>(g)])) {
      const KeyEntry entry = profiles::GetEntry(m_context.working, layer, GMarkEntry(g, bank_b));
      button->SetMarks(m_mark0, m_mark1, true, entry.marked != 0 ? 1 : 0);
    }
  }
  for (const KeyButton& key : KeyButtons()) {
    if (ui::CPngButton* button = KeyButtonOf(key)) {
      const KeyEntry entry = profiles::GetEntry(m_context.working, layer, key.position);
      button->SetMarks(m_mark0, m_mark1, true, entry.marked != 0 ? 1 : 0);
    }
  }
}

// --- Banks and pages ---

void KeyboardView::SetBankLooks(int layer, bool bank_b) {
  for (int g = 0; g < kGButtonCount; ++g) {
    ui::CPngButton* button = m_context.window.Button(kGButtonIds[static_cast<size_t>(g)]);
    if (button == nullptr) continue;
    if (layer >= 0) {
      button->SetSelected(
          profiles::GetEntry(m_context.working, layer, GEntryNumber(g, bank_b)).type !=
          kEntryDefault);
    }
    button->setText(g < 5 ? QStringLiteral("%1%2").arg(QChar(bank_b ? u'B' : u'A')).arg(g + 1)
                          : QString());
  }
}

void KeyboardView::OnBankChanged() {
  const bool bank_b = m_context.link_state.BankB();
  {
    std::lock_guard lock(m_context.working.lock());
    SetBankLooks(m_context.current_layer(), bank_b);
  }
  // The G keys' marks are the bank's own entries.
  if (m_colour_keys) DrawMarks();
  if (ui::CPngButton* indicator = m_context.window.Button(kBankIndicator)) {
    ui::ButtonFaces faces = indicator->Faces();
    const ui::SkinPixmap normal = m_context.window.StatePicture("main_normal.jpg");
    const ui::SkinPixmap over = m_context.window.StatePicture("main_over.jpg");
    faces.normal = bank_b ? over : normal;
    faces.hover = bank_b ? normal : over;
    faces.disabled = faces.normal;
    indicator->SetFaces(indicator->FaceOrigin().x(), indicator->FaceOrigin().y(), faces);
    indicator->update();
  }
}

int KeyboardView::Flip() const {
  return m_context.settings.Read(kFlipValueName, "0") == "1" ? 1 : 0;
}

void KeyboardView::ApplyFlip() {
  const bool flipped = Flip() == 1;
  for (int i = 0; i < kFnColumns; ++i) {
    if (QWidget* button = m_context.window.Control(kFirstF1ToF4 + i)) button->setEnabled(!flipped);
  }
  for (int id : kDButtonIds) {
    if (QWidget* button = m_context.window.Control(id)) button->setEnabled(flipped);
  }
  if (ui::CPngButton* indicator = m_context.window.Button(kPageIndicator)) {
    ui::ButtonFaces faces = indicator->Faces();
    faces.normal = m_context.window.StatePicture(flipped ? "main_over.jpg" : "main_normal.jpg");
    faces.disabled = faces.normal;
    indicator->SetFaces(indicator->FaceOrigin().x(), indicator->FaceOrigin().y(), faces);
    indicator->update();
  }
}

}  // namespace tessaron::keys
