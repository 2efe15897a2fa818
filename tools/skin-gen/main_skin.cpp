// The main window of the default skin: its layout table, pictures and Main.ini.
#include <QPainter>

#include <map>

#include "keys/key_buttons.h"
#include "skins.h"

namespace skin_gen {

namespace {

constexpr int kWidth = 1200;
constexpr int kHeight = 700;
constexpr int kPitch = 44;  // one key unit
constexpr int kGap = 4;
constexpr int kMainX = 127;  // left edge of the main key block
constexpr int kKeysY = 158;  // top of the function row
constexpr int kGX = 61;      // G column

struct KeyPlace {
  const char* name;   // stable name of the key button table
  double x, y, w, h;  // in key units from the main block's origin
  const char* legend;
  const char* shifted;
};

// ANSI full-size layout: function row, five rows, navigation block, numeric pad.
const KeyPlace kKeyPlaces[] = {
    {"Esc", 0, 0, 1, 1, "Esc", ""},
    {"F1", 2, 0, 1, 1, "F1", ""},
    {"F2", 3, 0, 1, 1, "F2", ""},
    {"F3", 4, 0, 1, 1, "F3", ""},
    {"F4", 5, 0, 1, 1, "F4", ""},
    {"F5", 6.5, 0, 1, 1, "F5", ""},
    {"F6", 7.5, 0, 1, 1, "F6", ""},
    {"F7", 8.5, 0, 1, 1, "F7", ""},
    {"F8", 9.5, 0, 1, 1, "F8", ""},
    {"F9", 11, 0, 1, 1, "F9", ""},
    {"F10", 12, 0, 1, 1, "F10", ""},
    {"F11", 13, 0, 1, 1, "F11", ""},
    {"F12", 14, 0, 1, 1, "F12", ""},
    {"PrintScreen", 15.5, 0, 1, 1, "PrtSc", ""},
    {"ScrollLock", 16.5, 0, 1, 1, "ScrLk", ""},
    {"Pause", 17.5, 0, 1, 1, "Pause", ""},
    // Number row.
    {"Grave", 0, 1.5, 1, 1, "`", "~"},
    {"1", 1, 1.5, 1, 1, "1", "!"},
    {"2", 2, 1.5, 1, 1, "2", "@"},
    {"3", 3, 1.5, 1, 1, "3", "#"},
    {"4", 4, 1.5, 1, 1, "4", "$"},
    {"5", 5, 1.5, 1, 1, "5", "%"},
    {"6", 6, 1.5, 1, 1, "6", "^"},
    {"7", 7, 1.5, 1, 1, "7", "&"},
    {"8", 8, 1.5, 1, 1, "8", "*"},
    {"9", 9, 1.5, 1, 1, "9", "("},
    {"0", 10, 1.5, 1, 1, "0", ")"},
    {"Minus", 11, 1.5, 1, 1, "-", "_"},
    {"Equals", 12, 1.5, 1, 1, "=", "+"},
    {"Backspace", 13, 1.5, 2, 1, "Backspace", ""},
    {"Insert", 15.5, 1.5, 1, 1, "Ins", ""},
    {"Home", 16.5, 1.5, 1, 1, "Home", ""},
    {"PageUp", 17.5, 1.5, 1, 1, "PgUp", ""},
    {"NumLock", 19, 1.5, 1, 1, "Num", ""},
    {"NumSlash", 20, 1.5, 1, 1, "/", ""},
    {"NumStar", 21, 1.5, 1, 1, "*", ""},
    {"NumMinus", 22, 1.5, 1, 1, "\u2212", ""},
    // Top letter row.
    {"Tab", 0, 2.5, 1.5, 1, "Tab", ""},
    {"Q", 1.5, 2.5, 1, 1, "Q", ""},
    {"W", 2.5, 2.5, 1, 1, "W", ""},
    {"E", 3.5, 2.5, 1, 1, "E", ""},
    {"R", 4.5, 2.5, 1, 1, "R", ""},
    {"T", 5.5, 2.5, 1, 1, "T", ""},
    {"Y", 6.5, 2.5, 1, 1, "Y", ""},
    {"U", 7.5, 2.5, 1, 1, "U", ""},
    {"I", 8.5, 2.5, 1, 1, "I", ""},
    {"O", 9.5, 2.5, 1, 1, "O", ""},
    {"P", 10.5, 2.5, 1, 1, "P", ""},
    {"LeftBracket", 11.5, 2.5, 1, 1, "[", "{"},
    {"RightBracket", 12.5, 2.5, 1, 1, "]", "}"},
    {"Backslash", 13.5, 2.5, 1.5, 1, "\\", "|"},
    {"Delete", 15.5, 2.5, 1, 1, "Del", ""},
    {"End", 16.5, 2.5, 1, 1, "End", ""},
    {"PageDown", 17.5, 2.5, 1, 1, "PgDn", ""},
    {"Num7", 19, 2.5, 1, 1, "7", ""},
    {"Num8", 20, 2.5, 1, 1, "8", ""},
    {"Num9", 21, 2.5, 1, 1, "9", ""},
    {"NumPlus", 22, 2.5, 1, 2, "+", ""},
    // Home row.
    {"CapsLock", 0, 3.5, 1.75, 1, "Caps Lock", ""},
    {"A", 1.75, 3.5, 1, 1, "A", ""},
    {"S", 2.75, 3.5, 1, 1, "S", ""},
    {"D", 3.75, 3.5, 1, 1, "D", ""},
    {"F", 4.75, 3.5, 1, 1, "F", ""},
    {"G", 5.75, 3.5, 1, 1, "G", ""},
    {"H", 6.75, 3.5, 1, 1, "H", ""},
    {"J", 7.75, 3.5, 1, 1, "J", ""},
    {"K", 8.75, 3.5, 1, 1, "K", ""},
    {"L", 9.75, 3.5, 1, 1, "L", ""},
    {"Semicolon", 10.75, 3.5, 1, 1, ";", ":"},
    {"Quote", 11.75, 3.5, 1, 1, "'", "\""},
    {"Enter", 12.75, 3.5, 2.25, 1, "Enter", ""},
    {"Num4", 19, 3.5, 1, 1, "4", ""},
    {"Num5", 20, 3.5, 1, 1, "5", ""},
    {"Num6", 21, 3.5, 1, 1, "6", ""},
    // Bottom letter row.
    {"LeftShift", 0, 4.5, 2.25, 1, "Shift", ""},
    {"Z", 2.25, 4.5, 1, 1, "Z", ""},
    {"X", 3.25, 4.5, 1, 1, "X", ""},
    {"C", 4.25, 4.5, 1, 1, "C", ""},
    {"V", 5.25, 4.5, 1, 1, "V", ""},
    {"B", 6.25, 4.5, 1, 1, "B", ""},
    {"N", 7.25, 4.5, 1, 1, "N", ""},
    {"M", 8.25, 4.5, 1, 1, "M", ""},
    {"Comma", 9.25, 4.5, 1, 1, ",", "<"},
    {"Period", 10.25, 4.5, 1, 1, ".", ">"},
    {"Slash", 11.25, 4.5, 1, 1, "/", "?"},
    {"RightShift", 12.25, 4.5, 2.75, 1, "Shift", ""},
    {"Up", 16.5, 4.5, 1, 1, "\u2191", ""},
    {"Num1", 19, 4.5, 1, 1, "1", ""},
    {"Num2", 20, 4.5, 1, 1, "2", ""},
    {"Num3", 21, 4.5, 1, 1, "3", ""},
    {"NumEnter", 22, 4.5, 1, 2, "Enter", ""},
    // Space row.
    {"LeftCtrl", 0, 5.5, 1.25, 1, "Ctrl", ""},
    {"LeftWin", 1.25, 5.5, 1.25, 1, "Win", ""},
    {"LeftAlt", 2.5, 5.5, 1.25, 1, "Alt", ""},
    {"Space", 3.75, 5.5, 6.25, 1, "", ""},
    {"RightAlt", 10, 5.5, 1, 1, "Alt", ""},
    {"RightWin", 11, 5.5, 1, 1, "Win", ""},
    {"Fn", 12, 5.5, 1, 1, "Fn", ""},
    {"App", 13, 5.5, 1, 1, "Menu", ""},
    {"RightCtrl", 14, 5.5, 1, 1, "Ctrl", ""},
    {"Left", 15.5, 5.5, 1, 1, "\u2190", ""},
    {"Down", 16.5, 5.5, 1, 1, "\u2193", ""},
    {"Right", 17.5, 5.5, 1, 1, "\u2192", ""},
    {"Num0", 19, 5.5, 2, 1, "0", ""},
    {"NumPeriod", 21, 5.5, 1, 1, ".", ""},
};

QRect KeyRect(const KeyPlace& k) {
  const int x = kMainX + static_cast<int>(k.x * kPitch + 0.5);
  const int y = kKeysY + static_cast<int>(k.y * kPitch + 0.5);
  return QRect(x, y, static_cast<int>(k.w * kPitch + 0.5) - kGap,
               static_cast<int>(k.h * kPitch + 0.5) - kGap);
}

// Areas of the window.
const QRect kDeck(39, 110, 1122, 346);
const QRect kLightingCard(39, 466, 780, 178);
const QRect kRateCard(831, 466, 330, 178);

struct MainLayout {
  std::vector<Control> buttons;                       // image buttons: drawn in the state pictures
  std::vector<std::pair<std::string, QRect>> others;  // labels, pictures, combo boxes, sliders
  std::vector<std::pair<std::string, QRect>> variants;  // direction layouts with suffix 2 and 3
  std::vector<QRect> fields;  // frames drawn on the background for combo boxes
};

MainLayout BuildLayout() {
  MainLayout m;
  auto button = [&](const std::string& key, QRect r, Look look, QString text = {},
                    QString text2 = {}) {
    m.buttons.push_back(Control{key, r, look, std::move(text), std::move(text2)});
  };
  auto other = [&](const std::string& key, QRect r) { m.others.emplace_back(key, r); };

  // Header: word mark (brand link), profiles, window buttons.
  button("OSTREL_LINK", QRect(22, 14, 190, 34), Look::kLogo, "TESSARON");
  other("CONTROL_Profiles", QRect(318, 22, 70, 20));
  button("FUNC_PROFILE1", QRect(392, 16, 96, 32), Look::kPill);
  button("FUNC_PROFILE2", QRect(494, 16, 96, 32), Look::kPill);
  button("FUNC_PROFILE3", QRect(596, 16, 96, 32), Look::kPill);
  button("FUNC_PROFILES", QRect(708, 16, 200, 32), Look::kPill);
  button("CONTROL_MENU", QRect(1004, 16, 34, 32), Look::kIcon, "menu");
  button("CONTROL_HELP", QRect(1042, 16, 34, 32), Look::kIcon, "help");
  button("CONTROL_MINIMIZE", QRect(1080, 16, 34, 32), Look::kIcon, "minimize");
  button("CONTROL_CLOSE", QRect(1118, 16, 34, 32), Look::kIcon, "close");

  // Tool row above the keyboard.
  button("FUNC_MACRO", QRect(39, 68, 120, 32), Look::kPill);
  button("FUNC_DEFAULT", QRect(165, 68, 120, 32), Look::kPill);
  button("FUNC_SWITCH", QRect(291, 68, 260, 32), Look::kPill);
  other("CONTROL_Absent",
        QRect(570, 68, 590, 32));  // the line shown while the keyboard is unplugged

  // Deck header: page keys D1..D6 with the page switch, lock indicators over the numeric pad.
  const int header_y = 122;
  button("FLIP_1", QRect(kMainX, header_y, 26, 26), Look::kTextPill, "left");
  button("FLIP_0", QRect(kMainX + 30, header_y, 44, 26), Look::kChip, "F1\u2013F4");
  button("FLIP_2", QRect(kMainX + 78, header_y, 26, 26), Look::kTextPill, "right");
  for (int d = 0; d < 6; ++d) {
    button("FUNC_D" + std::to_string(d + 1), QRect(kMainX + 118 + d * 48, header_y, 44, 26),
           Look::kSmallKey, QStringLiteral("D%1").arg(d + 1));
  }
  const int lock_x = kMainX + 19 * kPitch;
  button("LOCK_NUM", QRect(lock_x, header_y, 44, 26), Look::kLed, "NUM");
  button("LOCK_CAPS", QRect(lock_x + 44, header_y, 50, 26), Look::kLed, "CAPS");
  button("LOCK_SCROLL", QRect(lock_x + 94, header_y, 42, 26), Look::kLed, "SCR");
  button("LOCK_AB", QRect(lock_x + 138, header_y, 34, 26), Look::kLed, "A");

  // The keyboard: G column, key buttons, Fn.
  for (int g = 0; g < tessaron::keys::kGButtonCount; ++g) {
    button(tessaron::keys::GButtonSkinKey(g), QRect(kGX, kKeysY + 1 + g * 32, 52, 28), Look::kGKey,
           QStringLiteral("G%1").arg(g + 1));
  }
  for (const KeyPlace& k : kKeyPlaces) {
    const std::string name = k.name;
    if (name == "Fn") {
      button("KEY_FN", KeyRect(k), Look::kKey, QString::fromUtf8(k.legend));
      continue;
    }
    const tessaron::keys::KeyButton* key = tessaron::keys::FindKeyButtonByName(name);
    if (key == nullptr) continue;
    button(tessaron::keys::KeyButtonSkinKey(*key), KeyRect(k), Look::kKey,
           QString::fromUtf8(k.legend), QString::fromUtf8(k.shifted));
  }

  // Lighting card.
  const int lx = kLightingCard.x() + 16;
  const int row1 = kLightingCard.y() + 34;
  const int row2 = row1 + 44;
  const int row3 = row2 + 44;
  other("CONTROL_Lighting", QRect(lx, kLightingCard.y() + 8, 160, 18));
  other("CONTROL_Working", QRect(lx + 200, row2, 360, 24));
  other("CONTROL_DengStaPic", QRect(lx, row1, 52, 28));
  other("CONTROL_DengStatic", QRect(lx + 60, row1 + 4, 124, 20));
  other("CONTROL_XGcombox", QRect(lx + 190, row1, 250, 28));
  other("CONTROL_JDTStatic", QRect(kLightingCard.right() - 44, row1 + 2, 24, 24));
  other("CONTROL_LightStatic", QRect(lx, row2 + 2, 80, 20));
  other("CONTROL_LightSlider", QRect(lx + 84, row2, 240, 24));
  other("CONTROL_SpeedStatic", QRect(lx + 350, row2 + 2, 70, 20));
  other("CONTROL_SpeedSlider", QRect(lx + 424, row2, 240, 24));
  // Direction: plain layout for effect 4, suffix 2 for effects 1, 2 and 5, suffix 3 for effect 3.
  other("CONTROL_BLFXStatic", QRect(lx, row3 + 4, 80, 20));
  other("CONTROL_BLFXLStaPic", QRect(lx + 84, row3, 40, 28));
  other("CONTROL_BLFXRStaPic", QRect(lx + 128, row3, 40, 28));
  m.variants.emplace_back("CONTROL_BLFXStatic2", QRect(lx, row3 + 4, 80, 20));
  m.variants.emplace_back("CONTROL_BLFXLStaPic2", QRect(lx + 84, row3, 40, 28));
  m.variants.emplace_back("CONTROL_BLFXRStaPic2", QRect(lx + 128, row3, 40, 28));
  m.variants.emplace_back("CONTROL_BLFXStatic3", QRect(lx, row3 + 4, 80, 20));
  m.variants.emplace_back("CONTROL_BLFXLStaPic3", QRect(lx + 84, row3, 40, 28));
  m.variants.emplace_back("CONTROL_BLFXRStaPic3", QRect(lx + 128, row3, 40, 28));
  // The colour controls of the effects share one place; only one set is shown at a time.
  const int cx = lx + 200;
  other("CONTROL_FYYSStatic", QRect(cx, row3 + 4, 60, 20));
  other("CONTROL_FYYSButton", QRect(cx + 64, row3, 56, 28));
  other("CONTROL_FYSJSStaPic", QRect(cx + 140, row3, 52, 28));
  other("CONTROL_FYSJSStatic", QRect(cx + 198, row3 + 4, 140, 20));
  other("CONTROL_HXysStatic", QRect(cx, row3 + 4, 60, 20));
  other("CONTROL_HXysButton", QRect(cx + 64, row3, 56, 28));
  other("CONTROL_HXsjsStaPic", QRect(cx + 140, row3, 52, 28));
  other("CONTROL_HXsjsStatic", QRect(cx + 198, row3 + 4, 140, 20));
  other("CONTROL_HONGPIC", QRect(cx, row3, 28, 28));
  other("CONTROL_HUANGPIC", QRect(cx + 36, row3, 28, 28));
  other("CONTROL_LVPIC", QRect(cx + 72, row3, 28, 28));
  other("CONTROL_LANPIC", QRect(cx + 108, row3, 28, 28));
  // Per-key colours (effect 20) take the colour row and the speed row's place.
  other("CONTROL_USERysStatic", QRect(cx - 200, row3 + 4, 60, 20));
  other("CONTROL_USERysButton", QRect(cx - 136, row3, 56, 28));
  // Room for the longest of the languages' words ("Couleur de base", "Herramienta").
  other("CONTROL_USERjsStatic", QRect(cx - 74, row3 + 4, 104, 20));
  other("CONTROL_USERjsButton", QRect(cx + 32, row3, 56, 28));
  other("CONTROL_USERgjStatic", QRect(cx + 100, row3 + 4, 84, 20));
  other("CONTROL_USERgjStaPic1", QRect(cx + 188, row3, 40, 28));
  other("CONTROL_USERgjStaPic2", QRect(cx + 232, row3, 40, 28));
  other("CONTROL_umCombo", QRect(lx + 424, row2, 240, 28));

  // Report-rate card.
  const int rx = kRateCard.x() + 16;
  other("CONTROL_UsbStatic", QRect(rx, kRateCard.y() + 8, 200, 18));
  const char* rates[] = {"125 Hz", "250 Hz", "500 Hz", "1000 Hz"};
  for (int i = 0; i < 4; ++i) {
    button("FUNC_REPORT" + std::to_string(i + 1), QRect(rx + i * 75, kRateCard.y() + 34, 70, 30),
           Look::kChip, QString::fromLatin1(rates[i]));
  }

  // Bottom bar.
  other("OSTREL_VER", QRect(24, 662, 300, 20));
  button("CONTROL2_APPLY", QRect(kRateCard.x() + 16, 596, 94, 34), Look::kPill);
  button("CONTROL_CANCEL", QRect(kRateCard.x() + 116, 596, 94, 34), Look::kPill);
  button("CONTROL_OK", QRect(kRateCard.x() + 216, 596, 98, 34), Look::kPrimary);
  return m;
}

// The state pictures show the image buttons in one state; what is not a button is background.
QImage DrawMain(const MainLayout& m, State state, bool with_buttons) {
  QImage image = NewImage(kWidth, kHeight, Qt::white);
  QPainter p(&image);
  Begin(p);
  DrawWindowChrome(p, image.size(), QString());
  // Header rule.
  p.setPen(QPen(colours::kPanelEdge, 1));
  p.drawLine(QPointF(20, 60.5), QPointF(kWidth - 20, 60.5));
  // Keyboard deck.
  {
    p.save();
    QLinearGradient g(kDeck.topLeft(), kDeck.bottomLeft());
    g.setColorAt(0, QColor(0x11, 0x13, 0x18));
    g.setColorAt(1, QColor(0x0C, 0x0D, 0x11));
    p.setBrush(g);
    p.setPen(QPen(QColor(0x2A, 0x2E, 0x38), 1));
    p.drawRoundedRect(QRectF(kDeck).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
    // A thin accent line under the deck header.
    QLinearGradient accent(kDeck.left() + 40, 0, kDeck.right() - 40, 0);
    accent.setColorAt(0, QColor(0, 0, 0, 0));
    accent.setColorAt(
        0.5, QColor(colours::kAccent.red(), colours::kAccent.green(), colours::kAccent.blue(), 90));
    accent.setColorAt(1, QColor(0, 0, 0, 0));
    p.setPen(QPen(QBrush(accent), 1));
    p.drawLine(QPointF(kDeck.left() + 40, 152.5), QPointF(kDeck.right() - 40, 152.5));
    p.restore();
  }
  DrawPanel(p, kLightingCard);
  DrawPanel(p, kRateCard);
  for (const QRect& field : m.fields) DrawField(p, field);
  if (with_buttons) {
    for (const Control& c : m.buttons) {
      Control shown = c;
      // The bank indicator's other picture reads B; the page indicator's reads D1–D6.
      if (c.key == "LOCK_AB" && state == State::kOver) shown.text = "B";
      if (c.key == "FLIP_0" && state == State::kOver) shown.text = QStringLiteral("D1\u2013D6");
      State s = state;
      // Marks only concern key and G buttons; everything else shows its normal face there.
      const bool keyish = c.look == Look::kKey || c.look == Look::kGKey;
      if ((state == State::kMark0 || state == State::kMark1) && !keyish) s = State::kNormal;
      DrawControl(p, shown, s);
    }
  }
  return image;
}

}  // namespace

QImage MainBackground() { return DrawMain(BuildLayout(), State::kNormal, false); }

QRect MainControlRect(const std::string& key) {
  const MainLayout m = BuildLayout();
  for (const Control& c : m.buttons) {
    if (c.key == key) return c.rect;
  }
  for (const auto& [k, r] : m.others) {
    if (k == key) return r;
  }
  return QRect(1, 1, 1, 1);
}

std::vector<KeySpot> KeySpots() {
  std::vector<KeySpot> spots;
  for (const KeyPlace& k : kKeyPlaces) {
    const std::string name = k.name;
    int index = -1;
    if (name == "Fn") {
      index = tessaron::keys::kFnColourIndex;
    } else if (const auto* key = tessaron::keys::FindKeyButtonByName(name)) {
      index = key->colour_index;
    }
    if (index >= 0) spots.push_back(KeySpot{index, k.x + k.w / 2, k.y + k.h / 2, name});
  }
  return spots;
}

void WriteMainSkin(const std::filesystem::path& dir) {
  const MainLayout m = BuildLayout();
  SaveImage(DrawMain(m, State::kNormal, false), dir / "main_back.png");
  SaveImage(RoundedMask(QSize(kWidth, kHeight), 14), dir / "main_mask.png");
  SaveImage(DrawMain(m, State::kNormal, true), dir / "main_normal.jpg");
  SaveImage(DrawMain(m, State::kOver, true), dir / "main_over.jpg");
  SaveImage(DrawMain(m, State::kDown, true), dir / "main_down.jpg");
  // Used as the selected face.
  SaveImage(DrawMain(m, State::kSelected, true), dir / "main_disable.jpg");
  SaveImage(DrawMain(m, State::kMark0, true), dir / "main_color0.jpg");
  SaveImage(DrawMain(m, State::kMark1, true), dir / "main_color1.jpg");

  IniText ini;
  ini.Section("SCREEN");
  ini.Value("Main", "main_back.png");
  ini.Value("Mask", "main_mask.png");
  // No web address: the logo then opens the guide installed with the program.
  ini.Section("BUTTONINFO");
  for (const Control& c : m.buttons) ini.Rect(c.key, c.rect);
  for (const auto& [key, rect] : m.others) ini.Rect(key, rect);
  for (const auto& [key, rect] : m.variants) ini.Rect(key, rect);
  ini.Section("Control_Name");
  const std::pair<const char*, const char*> english[] = {
      {"Usb", "Report rate"},
      {"Lighting", "Lighting"},
      {"Working", "Default mode: lighting is set on the keyboard"},
      {"Profiles", "Profile"},
      {"Deng", "Lighting"},
      {"Light", "Brightness"},
      {"FX", "Direction"},
      {"Speed", "Speed"},
      {"Color", "Colour"},
      {"JColor", "Base colour"},
      {"DC", "Multicolour"},
      {"Tool", "Tool"}};
  for (const auto& [key, text] : english) ini.Value(key, text);
  ini.Section("Control_Name1");
  const std::pair<const char*, const char*> chinese[] = {
      {"Usb", "回报率"},    {"Lighting", "灯光"}, {"Working", "默认模式：灯光在键盘上设置"},
      {"Profiles", "配置"}, {"Deng", "灯光"},     {"Light", "亮度"},
      {"FX", "方向"},       {"Speed", "速度"},    {"Color", "颜色"},
      {"JColor", "基础色"}, {"DC", "多彩"},       {"Tool", "工具"}};
  for (const auto& [key, text] : chinese) ini.Value(key, text);
  SaveText(ini.Text(), dir / "Main.ini");
}

}  // namespace skin_gen
