#include "lighting/widgets/lighting_panel.h"

#include <QComboBox>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QThread>

#include <initializer_list>

#include "base/prompter.h"
#include "keys/key_buttons.h"
#include "lighting/widgets/lighting_panel_ids.h"
#include "lighting/widgets/panel_controls.h"
#include "text/language.h"
#include "text/skin_layout.h"
#include "ui/widgets/base_dialog.h"
#include "ui/widgets/png_button.h"

namespace tessaron::lighting {

namespace {

using text::DisableRule;

constexpr int kProgressFrames = 10;

// Pictures loaded once per window: the name without ".bmp".
QStringList PictureNames() {
  QStringList names = {"dengup",  "dengdown",   "leftup",  "leftdown", "rightup", "rightdown",
                       "upup",    "updown",     "downup",  "downdown", "kuosan",  "kuosandown",
                       "julong",  "julongdown", "hong",    "hongok",   "huang",   "huangok",
                       "lv",      "lvok",       "lan",     "lanok",    "sjsup",   "sjsdown",
                       "user1up", "user1down",  "user2up", "user2down"};
  for (int i = 1; i <= kProgressFrames; ++i) names << QStringLiteral("jdt%1").arg(i);
  for (int i = 0; i <= 51; ++i) {
    if (i != 26) names << QString::number(i);  // 26 is no slider face
  }
  return names;
}

// The four-colour pictures, normal and chosen.
constexpr std::array<const char*, 4> kFourColourNames = {"hong", "huang", "lv", "lan"};

// A label text key of the language file, by skin label key.
struct LabelTexts {
  int id;
  const char* skin_key;
  const char* label_key;     // Main.ini Control_Name / Control_Name1
  const char* language_key;  // nullptr: the skin's text stays
};
constexpr std::array<LabelTexts, 14> kLabels = {{
    {kIdSwitchLabel, "CONTROL_DengStatic", "Deng", "IDS_KEYBOARD_FUNC_DENG"},
    {kIdBrightnessLabel, "CONTROL_LightStatic", "Light", "IDS_KEYBOARD_FUNC_TEXTLIGHT"},
    {kIdSpeedLabel, "CONTROL_SpeedStatic", "Speed", "IDS_KEYBOARD_FUNC_SPEED"},
    {kIdDirectionLabel, "CONTROL_BLFXStatic", "FX", "IDS_KEYBOARD_FUNC_FX"},
    {kIdReactiveColourLabel, "CONTROL_FYYSStatic", "Color", "IDS_KEYBOARD_FUNC_COLOR"},
    {kIdReactiveRandomLabel, "CONTROL_FYSJSStatic", "DC", "IDS_KEYBOARD_FUNC_COLOURFUL"},
    {kIdBreathingColourLabel, "CONTROL_HXysStatic", "Color", "IDS_KEYBOARD_FUNC_COLOR"},
    {kIdMulticolourLabel, "CONTROL_HXsjsStatic", "DC", "IDS_KEYBOARD_FUNC_COLOURFUL"},
    {kIdPaintColourLabel, "CONTROL_USERysStatic", "Color", "IDS_KEYBOARD_FUNC_COLOR"},
    {kIdBaseColourLabel, "CONTROL_USERjsStatic", "JColor", "IDS_KEYBOARD_FUNC_JCOLOR"},
    {kIdToolLabel, "CONTROL_USERgjStatic", "Tool", "IDS_KEYBOARD_FUNC_TOOL"},
    {kIdReportRateLabel, "CONTROL_UsbStatic", "Usb", "IDS_KEYBOARD_FUNC_USB"},
    {kIdProfilesLabel, "CONTROL_Profiles", "Profiles", "IDS_KEYBOARD_FUNC_PROFILE"},
    {kIdLightingLabel, "CONTROL_Lighting", "Lighting", "IDS_KEYBOARD_FUNC_LIGHTING"},
}};

// Every control of the visibility table.
constexpr std::initializer_list<int> kEffectControls = {
    kIdEffectCombo,
    kIdBrightnessLabel,
    kIdBrightnessSlider,
    kIdSpeedLabel,
    kIdSpeedSlider,
    kIdDirectionLabel,
    kIdDirectionFirst,
    kIdDirectionSecond,
    kIdFourColour[0],
    kIdFourColour[1],
    kIdFourColour[2],
    kIdFourColour[3],
    kIdReactiveColourLabel,
    kIdReactiveColourButton,
    kIdReactiveRandomSwitch,
    kIdReactiveRandomLabel,
    kIdBreathingColourLabel,
    kIdBreathingColourButton,
    kIdMulticolourSwitch,
    kIdMulticolourLabel,
    kIdPaintColourLabel,
    kIdPaintColourButton,
    kIdBaseColourLabel,
    kIdBaseColourButton,
    kIdToolLabel,
    kIdTool[0],
    kIdTool[1],
    kIdUserModeCombo,
};

// The picture names of the direction buttons for an effect: first and second button, each
// normal and pressed.
struct DirectionPictures {
  const char* first;
  const char* first_pressed;
  const char* second;
  const char* second_pressed;
};
DirectionPictures DirectionPicturesOf(int effect) {
  switch (ParamsOf(effect).direction) {
    case DirectionKind::kSpreadGather:
      return {"kuosan", "kuosandown", "julong", "julongdown"};
    case DirectionKind::kUpDown:
      return {"upup", "updown", "downup", "downdown"};
    default:
      return {"leftup", "leftdown", "rightup", "rightdown"};
  }
}

QString Text(const std::string& text) { return QString::fromStdString(text); }

// A layout nobody named yet carries the file's default name "0": ten of them would be ten "0"s,
// so it shows its number. The stored name stays.
QString UserModeText(const std::string& name, size_t mode) {
  return name == "0" ? QString::number(mode + 1) : Text(name);
}

}  // namespace

LightingPanel::LightingPanel(ui::CBaseDialog& window, CommandSource commands,
                             std::atomic<int>& current_profile, const text::Language& language,
                             Prompter& prompter, std::filesystem::path wskb_ini,
                             std::string user_mode_prefix, Hooks hooks)
    : m_window(window),
      m_currentProfile(current_profile),
      m_language(language),
      m_prompter(prompter),
      m_commands(std::move(commands)),
      m_hooks(std::move(hooks)),
      m_wskbIni(std::move(wskb_ini)),
      m_userModePrefix(std::move(user_mode_prefix)),
      m_preview(std::make_unique<PreviewEngine>(m_hooks.random)) {}

LightingPanel::LightingPanel(ui::CBaseDialog& window, link::CommandSet& commands,
                             std::atomic<int>& current_profile, const text::Language& language,
                             Prompter& prompter, std::filesystem::path wskb_ini,
                             std::string user_mode_prefix, Hooks hooks)
    : LightingPanel(
          window, [&commands] { return &commands; }, current_profile, language, prompter,
          std::move(wskb_ini), std::move(user_mode_prefix), std::move(hooks)) {}

LightingPanel::~LightingPanel() {
  if (m_built) m_window.removeEventFilter(this);
}

std::string_view LightingPanel::DirectionLayoutSuffix(int effect) {
  switch (effect) {
    case 1:
    case 2:
    case 5:
      return "2";
    case 3:
      return "3";
    default:
      return "";
  }
}

int LightingPanel::BrightnessFace(int value) { return value <= 5 ? value : value + 1; }
int LightingPanel::SpeedFace(int position) { return 27 + position; }

// ---- Building

QPixmap LightingPanel::Picture(const QString& name) const {
  auto it = m_pictures.find(name);
  return it == m_pictures.end() ? QPixmap() : it->second.get();
}

CPictureControl* LightingPanel::PictureAt(int id) const {
  return m_window.ControlAs<CPictureControl>(id);
}

void LightingPanel::ShowPicture(int id, const QString& name) {
  if (CPictureControl* picture = PictureAt(id)) picture->SetPicture(name, Picture(name));
}

void LightingPanel::SetVisible(int id, bool visible) {
  if (QWidget* control = m_window.Control(id)) control->setVisible(visible);
}

QLabel* LightingPanel::AddLabel(int id, std::string_view key, std::string_view label_key) {
  auto* label = new QLabel(&m_window);
  label->setAttribute(Qt::WA_TranslucentBackground);
  label->setStyleSheet(QStringLiteral("color:#E4E6EC;background:transparent;"));
  m_window.RegisterControl(id, label);
  m_window.PlaceControl(id, key, DisableRule::kNeverDisable);
  label->setText(Text(text::LabelText(m_window.Layout(), m_language.LabelSet(), label_key)));
  return label;
}

CPictureControl* LightingPanel::AddPicture(int id, std::string_view key) {
  auto* picture = new CPictureControl(&m_window);
  m_window.RegisterControl(id, picture);
  m_window.PlaceControl(id, key, DisableRule::kNeverDisable);
  return picture;
}

void LightingPanel::Build() {
  link::CommandSet* commands = m_commands ? m_commands() : nullptr;
  if (commands == nullptr || m_built) return;
  m_lighting = std::make_unique<Lighting>(
      *commands, [this] { return m_currentProfile.load(); }, m_wskbIni, m_userModePrefix,
      m_factoryPrefix);
  if (m_hooks.keyboard_write) m_lighting->SetWriteRunner(m_hooks.keyboard_write);
  m_window.installEventFilter(this);
  m_built = true;
  BindCommands();
  // Each decoded when first shown: most are faces of a slider position or of an effect.
  for (const QString& name : PictureNames()) {
    m_pictures[name] =
        ui::SkinPixmap([&window = m_window, file = (name + QStringLiteral(".bmp")).toStdString()] {
          return window.SkinPicture(file);
        });
  }

  for (const LabelTexts& l : kLabels) AddLabel(l.id, l.skin_key, l.label_key);
  QLabel* working = AddLabel(kIdWorkingLabel, "CONTROL_Working", "Working");
  working->setAlignment(Qt::AlignCenter);
  working->hide();

  AddPicture(kIdSwitchPicture, "CONTROL_DengStaPic");
  AddPicture(kIdDirectionFirst, "CONTROL_BLFXLStaPic");
  AddPicture(kIdDirectionSecond, "CONTROL_BLFXRStaPic");
  AddPicture(kIdReactiveRandomSwitch, "CONTROL_FYSJSStaPic");
  AddPicture(kIdMulticolourSwitch, "CONTROL_HXsjsStaPic");
  const std::array<const char*, 4> four_keys = {"CONTROL_HONGPIC", "CONTROL_HUANGPIC",
                                                "CONTROL_LVPIC", "CONTROL_LANPIC"};
  for (size_t i = 0; i < four_keys.size(); ++i) AddPicture(kIdFourColour[i], four_keys[i]);
  AddPicture(kIdTool[0], "CONTROL_USERgjStaPic1");
  AddPicture(kIdTool[1], "CONTROL_USERgjStaPic2");
  CPictureControl* progress = AddPicture(kIdProgressPicture, "CONTROL_JDTStatic");
  progress->setAttribute(Qt::WA_TransparentForMouseEvents);
  progress->hide();

  m_effectCombo = new QComboBox(&m_window);
  m_window.RegisterControl(kIdEffectCombo, m_effectCombo);
  m_window.PlaceControl(kIdEffectCombo, "CONTROL_XGcombox");
  m_effectCombo->setMaxVisibleItems(20);
  // Arrow keys would step through the effects, writing each one to the keyboard on the way.
  m_effectCombo->installEventFilter(this);
  connect(m_effectCombo, &QComboBox::activated, this, &LightingPanel::OnEffectSelected);

  m_userModeCombo = new QComboBox(&m_window);
  m_userModeCombo->setEditable(true);
  m_userModeCombo->setInsertPolicy(QComboBox::NoInsert);
  m_window.RegisterControl(kIdUserModeCombo, m_userModeCombo);
  m_window.PlaceControl(kIdUserModeCombo, "CONTROL_umCombo");
  connect(m_userModeCombo, &QComboBox::activated, this, &LightingPanel::OnUserModeSelected);
  connect(m_userModeCombo->lineEdit(), &QLineEdit::textEdited, this,
          &LightingPanel::OnUserModeEdited);

  const auto notify = [this](int id, int position) { OnSliderMoved(id, position); };
  m_brightness = new CBitmapSlider(kIdBrightnessSlider, &m_window);
  m_window.RegisterControl(kIdBrightnessSlider, m_brightness);
  m_window.PlaceControl(kIdBrightnessSlider, "CONTROL_LightSlider");
  m_brightness->SetNotify(notify);
  m_speed = new CBitmapSlider(kIdSpeedSlider, &m_window);
  m_window.RegisterControl(kIdSpeedSlider, m_speed);
  m_window.PlaceControl(kIdSpeedSlider, "CONTROL_SpeedSlider");
  m_speed->SetNotify(notify);

  const auto add_colour = [this](int id, std::string_view key) {
    auto* button = new CColourPickerButton(m_prompter, &m_window);
    m_window.RegisterControl(id, button);
    m_window.PlaceControl(id, key);
    button->SetNotify([this, id](uint32_t colour) { OnColourChosen(id, colour); });
    return button;
  };
  m_reactiveColour = add_colour(kIdReactiveColourButton, "CONTROL_FYYSButton");
  m_breathingColour = add_colour(kIdBreathingColourButton, "CONTROL_HXysButton");
  m_paintColour = add_colour(kIdPaintColourButton, "CONTROL_USERysButton");
  m_baseColour = add_colour(kIdBaseColourButton, "CONTROL_USERjsButton");

  const ui::ButtonFaces faces = m_window.Faces("main_normal.jpg", "main_over.jpg", "main_down.jpg",
                                               "main_normal.jpg", "main_disable.jpg");
  for (size_t i = 0; i < kIdReportRate.size(); ++i) {
    m_window.PlaceImageButton(kIdReportRate[i], "FUNC_REPORT" + std::to_string(i + 1), faces);
  }

  // Until the first lighting read everything of the panel but its switch stays hidden.
  ApplyVisibility(0, false);
  ShowPicture(kIdSwitchPicture, "dengup");
  ShowPicture(kIdProgressPicture, "jdt1");
  LoadDirectionLayout(0);
}

void LightingPanel::OnLanguage(int index) {
  if (!m_built || Lent()) return;
  for (const LabelTexts& l : kLabels) {
    if (auto* label = m_window.ControlAs<QLabel>(l.id)) {
      label->setText(Text(m_language.Text(l.language_key, index)));
    }
  }
  if (m_effectCombo == nullptr) return;
  const EffectMenu& menu = m_lighting->effect_menu();
  for (int i = 0; i < menu.size() && i < m_effectCombo->count(); ++i) {
    m_effectCombo->setItemText(i, Text(m_language.EffectName(menu.IdAt(i))));
  }
}

// ---- Reads and rebuilds

void LightingPanel::ReadOnKeyboard(std::function<void(Lighting&)> read,
                                   std::function<void()> then) {
  ++m_lent;
  Lighting* lighting = m_lighting.get();
  auto job = [lighting, read = std::move(read)] { read(*lighting); };
  auto back = [this, then = std::move(then)] {
    --m_lent;
    // A read that overlaps another still wants its own follow-up (the swatches kept over a
    // replug, say): each runs once the model is back, in the order the reads were asked.
    m_afterReads.push_back(then);
    if (Lent()) return;
    std::vector<std::function<void()>> after;
    after.swap(m_afterReads);
    for (const auto& step : after) step();
  };
  if (m_hooks.keyboard) {
    m_hooks.keyboard(std::move(job), std::move(back));
  } else {
    job();
    back();
  }
}

void LightingPanel::OnProfileReloaded() {
  if (!m_built) return;
  const PaintingState painting = m_lighting->painting();
  ReadOnKeyboard(
      [](Lighting& lighting) {
        lighting.ReadFull();
        lighting.RecomputeFollowFlags();
      },
      [this, painting] {
        BuildPanel();
        if (m_keepPainting) {
          m_keepPainting = false;
          m_lighting->KeepPaintingColours(painting.paint_colour, painting.base_colour);
          m_paintColour->SetColour(painting.paint_colour);
          m_baseColour->SetColour(painting.base_colour);
        }
      });
}

void LightingPanel::OnKeyboardPresence(bool present) {
  m_keyboardPresent = present;
  if (!present) m_keepPainting = true;
  if (!m_built) return;
  // Every one of these writes to the keyboard at once.
  const QString reason = present ? QString() : Text(m_language.Text("IDS_MAIN_KEYBOARD_ABSENT"));
  auto set = [&](int id) {
    if (QWidget* control = m_window.Control(id)) {
      control->setEnabled(present);
      if (auto* button = qobject_cast<ui::CPngButton*>(control)) {
        button->SetTooltipText(reason);
      } else {
        control->setToolTip(reason);
      }
    }
  };
  for (int id : kEffectControls) set(id);
  for (int id : kIdReportRate) set(id);
  set(kIdSwitchPicture);
}

void LightingPanel::OnProfileSwitched() {
  if (!m_built) return;
  if (PerKeySwitchOn()) SwitchOff();
  ReadOnKeyboard([](Lighting& lighting) { lighting.ReadFull(); }, [this] { BuildPanel(); });
}

void LightingPanel::OnKeyboardProfileSwitched() {
  if (!m_built) return;
  ReadOnKeyboard(
      [](Lighting& lighting) {
        lighting.ReadQuick();
        if (lighting.effect_list().Contains(kUserModeEffect)) lighting.FillUserModeList();
      },
      [this] {
        BuildPanel();
        if (PerKeySwitchOn()) SwitchOff();
      });
}

bool LightingPanel::Editable() const {
  const int p = m_currentProfile.load();
  return p >= 0 && p < kLightingProfiles;
}

int LightingPanel::ShownEffect() const { return m_lighting->state().effect; }

void LightingPanel::FillEffectCombo() {
  const QSignalBlocker block(m_effectCombo);
  m_effectCombo->clear();
  const EffectMenu& menu = m_lighting->effect_menu();
  for (int i = 0; i < menu.size(); ++i) {
    m_effectCombo->addItem(Text(m_language.EffectName(menu.IdAt(i))));
  }
}

void LightingPanel::BuildPanel() {
  if (!m_built || Lent()) return;
  const LightingState& s = m_lighting->state();
  FillEffectCombo();
  ShowReportRate(m_lighting->ReportRateButton());
  ShowBrightness(s.brightness);
  m_brightness->SetPosition(s.brightness);
  ShowSpeedPosition(24 - s.speed);
  m_reactiveColour->SetColour(s.colour);
  m_breathingColour->SetColour(s.colour);
  ShowSwitches(s.multicolour);
  ShowFourColour(s.four_colour);
  ShowDirection(s.effect, s.direction);
  m_lighting->TakePaintingColoursFromState();
  ShowUserModes();

  m_defaultMode = m_lighting->keyboard_profile() == kDefaultModeProfile;
  if (m_defaultMode) {
    SetVisible(kIdWorkingLabel, true);
    ApplyVisibility(s.effect, false);
    SetVisible(kIdSwitchPicture, false);
    SetVisible(kIdSwitchLabel, false);
    m_currentProfile.store(kDefaultModeProfile);
    UpdatePreviewTimer(false);
    return;
  }
  SetVisible(kIdWorkingLabel, false);
  SetVisible(kIdSwitchPicture, true);
  SetVisible(kIdSwitchLabel, true);
  {
    const QSignalBlocker block(m_effectCombo);
    m_effectCombo->setCurrentIndex(m_lighting->effect_menu().PositionOf(s.effect));
  }
  ApplyVisibility(s.effect, s.panel_switch);
  ShowPicture(kIdSwitchPicture, s.panel_switch ? "dengdown" : "dengup");
  LoadDirectionLayout(s.effect);
  UpdatePreviewTimer(false);
}

// ---- What is shown

void LightingPanel::ApplyVisibility(int effect, bool on) {
  for (int id : kEffectControls) SetVisible(id, false);
  if (!on) return;
  const EffectParams& p = ParamsOf(effect);
  const auto show = [this](std::initializer_list<int> ids) {
    for (int id : ids) SetVisible(id, true);
  };
  // The effect list stays reachable even for an effect the program has no controls for, so the
  // user can always pick another one.
  show({kIdEffectCombo});
  if (!p.listed) return;
  show({kIdBrightnessLabel, kIdBrightnessSlider});
  if (p.speed) show({kIdSpeedLabel, kIdSpeedSlider});
  if (p.direction != DirectionKind::kNone) {
    show({kIdDirectionLabel, kIdDirectionFirst, kIdDirectionSecond});
  }
  if (p.four_colour) show({kIdFourColour[0], kIdFourColour[1], kIdFourColour[2], kIdFourColour[3]});
  if (p.colour == ColourControl::kReactive || p.colour == ColourControl::kReactiveRandom) {
    show({kIdReactiveColourLabel, kIdReactiveColourButton});
  }
  if (p.colour == ColourControl::kReactiveRandom)
    show({kIdReactiveRandomSwitch, kIdReactiveRandomLabel});
  if (p.colour == ColourControl::kBreathing) {
    show({kIdBreathingColourLabel, kIdBreathingColourButton, kIdMulticolourSwitch,
          kIdMulticolourLabel});
  }
  if (p.user_modes) {
    show({kIdPaintColourLabel, kIdPaintColourButton, kIdBaseColourLabel, kIdBaseColourButton,
          kIdToolLabel, kIdTool[0], kIdTool[1], kIdUserModeCombo});
  }
}

void LightingPanel::LoadDirectionLayout(int effect) {
  const std::string suffix(DirectionLayoutSuffix(effect));
  m_window.MoveControl(kIdDirectionLabel, "CONTROL_BLFXStatic" + suffix);
  m_window.MoveControl(kIdDirectionFirst, "CONTROL_BLFXLStaPic" + suffix);
  m_window.MoveControl(kIdDirectionSecond, "CONTROL_BLFXRStaPic" + suffix);
}

void LightingPanel::ShowDirection(int effect, int direction) {
  const DirectionPictures d = DirectionPicturesOf(effect);
  const bool first = direction == kDirectionFirst;
  ShowPicture(kIdDirectionFirst, first ? d.first_pressed : d.first);
  ShowPicture(kIdDirectionSecond, first ? d.second : d.second_pressed);
}

void LightingPanel::ShowBrightness(int value) {
  m_brightness->SetFace(QString::number(BrightnessFace(value)),
                        Picture(QString::number(BrightnessFace(value))));
}

void LightingPanel::ShowSpeedPosition(int position) {
  m_speed->SetPosition(position);
  const QString name = QString::number(SpeedFace(m_speed->Position()));
  m_speed->SetFace(name, Picture(name));
}

void LightingPanel::ShowSwitches(bool on) {
  ShowPicture(kIdMulticolourSwitch, on ? "sjsdown" : "sjsup");
  ShowPicture(kIdReactiveRandomSwitch, on ? "sjsdown" : "sjsup");
}

void LightingPanel::ShowFourColour(int choice) {
  if (choice < 0 || choice > 3) choice = 0;
  for (size_t i = 0; i < kFourColourNames.size(); ++i) {
    const QString name = QString::fromLatin1(kFourColourNames[i]);
    ShowPicture(kIdFourColour[i], static_cast<int>(i) == choice ? name + "ok" : name);
  }
}

void LightingPanel::ShowReportRate(int choice) {
  for (size_t i = 0; i < kIdReportRate.size(); ++i) {
    if (ui::CPngButton* button = m_window.Button(kIdReportRate[i])) {
      button->SetSelected(static_cast<int>(i) == choice);
    }
  }
}

void LightingPanel::ShowTools(int tool) {
  ShowPicture(kIdTool[0], tool == 0 ? "user1down" : "user1up");
  ShowPicture(kIdTool[1], tool == 1 ? "user2down" : "user2up");
}

void LightingPanel::ShowUserModes() {
  {
    const QSignalBlocker block(m_userModeCombo);
    const auto& names = m_lighting->user_mode_names();
    if (m_userModeCombo->count() != static_cast<int>(names.size())) {
      m_userModeCombo->clear();
      for (size_t i = 0; i < names.size(); ++i) m_userModeCombo->addItem(UserModeText(names[i], i));
    } else {
      for (size_t i = 0; i < names.size(); ++i)
        m_userModeCombo->setItemText(static_cast<int>(i), UserModeText(names[i], i));
    }
    m_userModeCombo->setCurrentIndex(m_lighting->current_user_mode());
  }
  const PaintingState& painting = m_lighting->painting();
  m_paintColour->SetColour(painting.paint_colour);
  m_baseColour->SetColour(painting.base_colour);
  ShowTools(painting.tool);
}

// ---- The switch

void LightingPanel::TogglePanelSwitch() {
  if (PerKeySwitchOn()) {
    SwitchOff();
  } else {
    SwitchOn();
  }
}

void LightingPanel::SwitchOn() {
  if (m_hooks.profile_guard && !m_hooks.profile_guard()) return;
  KeysToFaces();
  m_lighting->SetPanelSwitch(true);
  ShowPicture(kIdSwitchPicture, "dengdown");
  ApplyVisibility(ShownEffect(), true);
  ShowKeyColours(m_lighting->KeyColours());
  UpdatePreviewTimer(false);
}

void LightingPanel::SwitchOff() {
  m_lighting->SetPanelSwitch(false);
  ShowPicture(kIdSwitchPicture, "dengup");
  KeysToFaces();
  if (m_hooks.refresh_key_assignments) m_hooks.refresh_key_assignments();
  ApplyVisibility(ShownEffect(), false);
  UpdatePreviewTimer(false);
}

// ---- Notifications

void LightingPanel::BindCommands() {
  // While the model is with the worker for a read, clicks on the panel do nothing.
  const auto bind = [this](int id, std::function<void()> slot) {
    m_window.BindCommand(id, [this, slot = std::move(slot)] {
      if (!Lent()) slot();
    });
  };
  bind(kCmdBringBackLayouts, [this] { BringBackLayouts(); });
  bind(kIdSwitchPicture, [this] { TogglePanelSwitch(); });
  for (const bool first : {true, false}) {
    bind(first ? kIdDirectionFirst : kIdDirectionSecond, [this, first] {
      ShowDirection(ShownEffect(), first ? kDirectionFirst : kDirectionSecond);
      m_lighting->SetDirection(first ? DirectionButton::kFirst : DirectionButton::kSecond);
    });
  }
  for (const int id : {kIdMulticolourSwitch, kIdReactiveRandomSwitch}) {
    bind(id, [this] {
      m_lighting->ToggleMulticolour();
      ShowSwitches(m_lighting->state().multicolour);
    });
  }
  for (int n = 0; n < static_cast<int>(kIdTool.size()); ++n) {
    bind(kIdTool[static_cast<size_t>(n)], [this, n] {
      m_lighting->SetTool(n);
      ShowTools(m_lighting->painting().tool);
    });
  }
  for (int n = 0; n < static_cast<int>(kIdFourColour.size()); ++n) {
    bind(kIdFourColour[static_cast<size_t>(n)], [this, n] {
      ShowFourColour(n);
      m_lighting->SetFourColour(n);
    });
  }
  for (int n = 0; n < static_cast<int>(kIdReportRate.size()); ++n) {
    bind(kIdReportRate[static_cast<size_t>(n)], [this, n] {
      ShowReportRate(n);
      m_lighting->SetReportRate(n);
    });
  }
  m_window.BindTimer(kTimerPreview, [this] {
    m_window.StopTimer(kTimerPreview);
    PreviewTick();
    UpdatePreviewTimer(false);
  });
  m_window.BindTimer(kTimerProgress, [this] {
    m_progressFrame = (m_progressFrame + 1) % kProgressFrames;
    ShowPicture(kIdProgressPicture, QStringLiteral("jdt%1").arg(m_progressFrame + 1));
  });
  m_window.BindTimer(kTimerLightingChanged, [this] {
    m_window.StopTimer(kTimerLightingChanged);
    ReadOnKeyboard([](Lighting& lighting) { lighting.ReadQuick(); }, [this] { BuildPanel(); });
  });
  // The colour buttons drop down their own palette; their clicks need nothing more.
  for (const int id : {kIdReactiveColourButton, kIdBreathingColourButton, kIdPaintColourButton,
                       kIdBaseColourButton, kIdProgressPicture})
    m_window.BindCommand(id, [] {});
}

void LightingPanel::OnEffectSelected(int position) {
  if (Lent()) return;
  const int effect = m_lighting->effect_menu().IdAt(position);
  LoadDirectionLayout(effect);
  ShowDirection(effect, m_lighting->state().direction);
  const Changes changes = m_lighting->SelectEffect(position);
  if (changes & kChangePreviewRestart) {
    const PreviewFrame& frame = m_preview->SelectEffect(Input());
    if (PerKeySwitchOn() && Editable()) ShowKeyColours(frame);
  }
  ApplyVisibility(ShownEffect(), PerKeySwitchOn());
}

void LightingPanel::OnSliderMoved(int control_id, int position) {
  if (!m_built || Lent()) return;
  if (control_id == kIdBrightnessSlider) {
    ShowBrightness(position);
    m_lighting->SetBrightness(position);
  } else if (control_id == kIdSpeedSlider) {
    ShowSpeedPosition(position);
    m_lighting->SetSpeed(position);
  }
}

void LightingPanel::OnColourChosen(int id, uint32_t colour) {
  if (Lent()) return;
  switch (id) {
    case kIdBreathingColourButton:
    case kIdReactiveColourButton: {
      const Changes changes = m_lighting->SetColour(colour);
      m_reactiveColour->SetColour(colour);
      m_breathingColour->SetColour(colour);
      ShowSwitches(false);
      if (changes & kChangeAllKeysColour) ShowAllKeys(m_lighting->state().colour);
      break;
    }
    case kIdPaintColourButton:
      m_lighting->SetPaintColour(colour);
      break;
    case kIdBaseColourButton:
      if (m_lighting->SetBaseColour(colour) & kChangeKeyColours)
        ShowKeyColours(m_lighting->KeyColours());
      break;
    default:
      break;
  }
}

void LightingPanel::OnUserModeSelected(int mode) {
  if (Lent()) return;
  m_lighting->SelectUserMode(mode);
  ShowUserModes();
  if (PerKeySwitchOn()) ShowKeyColours(m_lighting->KeyColours());
}

void LightingPanel::OnUserModeEdited(const QString& text) {
  if (Lent()) return;
  m_lighting->RenameUserMode(text.toStdString());
  const int mode = m_lighting->current_user_mode();
  if (mode < 0 || mode >= m_userModeCombo->count()) return;
  // Replacing the current entry's text resets the edit line; keep where the user types.
  QLineEdit* edit = m_userModeCombo->lineEdit();
  const int cursor = edit->cursorPosition();
  const QSignalBlocker block(m_userModeCombo);
  m_userModeCombo->setItemText(
      mode, UserModeText(m_lighting->user_mode_names()[static_cast<size_t>(mode)],
                         static_cast<size_t>(mode)));
  if (m_userModeCombo->currentIndex() == mode) {
    edit->setText(text);
    edit->setCursorPosition(cursor);
  }
}

void LightingPanel::OnKeyButtonClicked(int control_id) {
  if (!m_built) return;
  if (!PerKeySwitchOn()) return;
  if (!m_keyboardPresent) {
    m_prompter.Message(m_language.Text("IDS_MAIN_KEYBOARD_ABSENT"));
    return;
  }
  if (m_lighting->PaintKey(control_id) & kChangeKeyColours)
    ShowKeyColours(m_lighting->KeyColours());
}

void LightingPanel::RestoreLightingDefaults() {
  if (!m_built) return;
  if (!PerKeySwitchOn() || !m_keyboardPresent) return;
  m_lighting->RestoreDefaults();
  BuildPanel();
  if (Editable()) ShowKeyColours(m_preview->SelectEffect(Input()));
}

void LightingPanel::BringBackLayouts() {
  if (!m_keyboardPresent) {
    m_prompter.Message(m_language.Text("IDS_MAIN_KEYBOARD_ABSENT"));
    return;
  }
  const int profile = m_lighting->current_profile();
  if (m_lighting->BringBackUserModes(profile) == kChangeNone) {
    m_prompter.Message(m_language.Text("IDS_LAYOUTS_NONE_KEPT"));
    return;
  }
  BuildPanel();
  if (Editable()) ShowKeyColours(m_preview->SelectEffect(Input()));
  m_prompter.Message(m_language.Text("IDS_LAYOUTS_BROUGHT_BACK"));
}

// ---- Key buttons and the preview

void LightingPanel::KeysToFaces() {
  for (int b = 0; b < kPaintButtonCount; ++b) {
    if (ui::CPngButton* button = m_window.Button(ControlOfPaintButton(b))) {
      if (button->ColourFrameOn()) button->SetColourFrame(0, 0, false);
      button->SetSelected(false);
    }
  }
}

void LightingPanel::ShowKeyColours(const KeyColourView& view) {
  for (int b = 0; b < kPaintButtonCount; ++b) {
    ui::CPngButton* button = m_window.Button(ControlOfPaintButton(b));
    if (button == nullptr) continue;
    const Colour colour = view[ColourIndexOfPaintButton(b)];
    if (colour == kShowFace) {
      if (button->ColourFrameOn()) button->SetColourFrame(0, 0, false);
    } else if (!button->ColourFrameOn() || button->ColourFrameColour() != colour) {
      // Only changed keys repaint: most frames of a slow effect change few keys.
      button->SetColourFrame(colour, 0, true);
    }
  }
}

void LightingPanel::ShowAllKeys(Colour colour) {
  KeyColourView view;
  view.fill(colour & 0x00FFFFFFu);
  ShowKeyColours(view);
}

PreviewInput LightingPanel::Input() const { return m_lighting->PreviewInputNow(); }

void LightingPanel::PreviewTick() {
  if (!PerKeySwitchOn() || m_defaultMode || !Editable()) return;
  if (m_preview->Tick(Input())) ShowKeyColours(m_preview->frame());
}

void LightingPanel::UpdatePreviewTimer(bool first) {
  // The preview runs only while someone can see it: panel on, not the default mode, window shown.
  const bool wanted = m_built && PerKeySwitchOn() && !m_defaultMode && m_window.isVisible();
  if (!wanted) {
    m_window.StopTimer(kTimerPreview);
  } else if (first || !m_window.TimerRunning(kTimerPreview)) {
    m_window.StartTimer(kTimerPreview, first ? kPreviewFirstTickMs : kPreviewTickMs);
  }
}

bool LightingPanel::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_effectCombo &&
      (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)) {
    switch (static_cast<QKeyEvent*>(event)->key()) {
      case Qt::Key_Up:
      case Qt::Key_Down:
      case Qt::Key_Left:
      case Qt::Key_Right:
        return true;
      default:
        break;
    }
  }
  if (watched == &m_window) {
    if (event->type() == QEvent::Show) UpdatePreviewTimer(true);
    if (event->type() == QEvent::Hide) m_window.StopTimer(kTimerPreview);
  }
  return QObject::eventFilter(watched, event);
}

void LightingPanel::ShowBusy(bool shown) {
  if (QThread::currentThread() != m_window.thread()) {
    QMetaObject::invokeMethod(
        this, [this, shown] { ShowBusy(shown); }, Qt::QueuedConnection);
    return;
  }
  if (shown) {
    m_progressFrame = 0;
    ShowPicture(kIdProgressPicture, "jdt1");
    SetVisible(kIdProgressPicture, true);
    m_window.StartTimer(kTimerProgress, kProgressTickMs);
  } else {
    m_window.StopTimer(kTimerProgress);
    SetVisible(kIdProgressPicture, false);
  }
}

}  // namespace tessaron::lighting
