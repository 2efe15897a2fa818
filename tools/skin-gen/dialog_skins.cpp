// The key assignment dialog, the profile manager and the firmware update dialog.
#include <QPainter>

#include "skins.h"

namespace skin_gen {

namespace {

struct DialogLayout {
  QSize size;
  QString title;
  std::vector<Control> buttons;
  std::vector<std::pair<std::string, QRect>> others;
  std::vector<QRect> fields;
  std::vector<std::pair<QRect, QString>> panels;
};

QImage DrawDialog(const DialogLayout& d, State state, bool with_buttons,
                  const QColor& tint = QColor()) {
  QImage image = NewImage(d.size.width(), d.size.height(), Qt::white);
  QPainter p(&image);
  Begin(p);
  DrawWindowChrome(p, d.size, d.title);
  p.setPen(QPen(colours::kPanelEdge, 1));
  p.drawLine(QPointF(16, 48.5), QPointF(d.size.width() - 16, 48.5));
  for (const auto& [rect, title] : d.panels) {
    DrawPanel(p, rect, title);
    if (tint.isValid()) {
      // Each page's pictures carry its own accent along the frame's top edge.
      p.save();
      p.setPen(QPen(tint, 2));
      p.drawLine(QPointF(rect.left() + 12, rect.top() + 1),
                 QPointF(rect.right() - 12, rect.top() + 1));
      p.restore();
    }
  }
  for (const QRect& field : d.fields) DrawField(p, field);
  if (with_buttons) {
    for (const Control& c : d.buttons) DrawControl(p, c, state);
  }
  return image;
}

void WriteIni(const DialogLayout& d, const std::string& back, const std::string& mask,
              const std::filesystem::path& file) {
  IniText ini;
  ini.Section("SCREEN");
  ini.Value("Main", back);
  ini.Value("Mask", mask);
  ini.Section("BUTTONINFO");
  for (const Control& c : d.buttons) ini.Rect(c.key, c.rect);
  for (const auto& [key, rect] : d.others) ini.Rect(key, rect);
  SaveText(ini.Text(), file);
}

DialogLayout CompositeLayout() {
  DialogLayout d;
  d.size = QSize(640, 440);
  d.title = QString();
  auto button = [&](const std::string& key, QRect r, Look look, QString text = {}) {
    d.buttons.push_back(Control{key, r, look, std::move(text), {}});
  };
  auto other = [&](const std::string& key, QRect r) { d.others.emplace_back(key, r); };
  // Page controls draw themselves and only show on their page: no frames on the background.
  auto field = [&](const std::string& key, QRect r) { other(key, r); };
  // Title bar: the title button carries the heading; close on the right.
  button("CONTROL_TITLE", QRect(16, 10, 40, 30), Look::kTextPill, "keyboard");
  other("KEY_SETTING", QRect(66, 14, 400, 22));
  button("CONTROL_CLOSE", QRect(592, 10, 34, 32), Look::kIcon, "close");
  // Tabs.
  button("CONTROL_KEY", QRect(16, 60, 140, 34), Look::kTab);
  button("CONTROL_MACRO", QRect(162, 60, 140, 34), Look::kTab);
  button("CONTROL_MEDIA", QRect(308, 60, 140, 34), Look::kTab);
  button("CONTROL_FUNCTION", QRect(454, 60, 140, 34), Look::kTab);
  // The page frame.
  other("CONTROL_MASK", QRect(16, 104, 608, 270));
  d.panels.emplace_back(QRect(16, 104, 608, 270), QString());
  // Single key page.
  other("FUNCTION_KEY_SETTING_TISHI", QRect(36, 124, 400, 22));
  field("FUNC_KEY_INPUT", QRect(36, 152, 380, 32));
  // Image buttons of all pages share the state pictures, so none may overlap another.
  button("CONTROL_OSK", QRect(36, 196, 44, 32), Look::kTextPill, "keyboard");
  button("CONTROL_CLEAR", QRect(86, 196, 44, 32), Look::kTextPill, "clear");
  // Media and function pages.
  field("FUNC_MEDIA_SELECT", QRect(36, 152, 380, 30));
  field("FUNC_FUNCTION_SELECT", QRect(36, 152, 380, 30));
  // Macro page.
  field("FUNC_MACRO_LIST", QRect(36, 124, 250, 28));
  button("FUNC_MACRO_ADD", QRect(292, 124, 74, 28), Look::kPill);
  button("FUNC_MACRO_DELETE", QRect(372, 124, 74, 28), Look::kPill);
  other("FUNC_MACRO_CYCLES_PROMPT", QRect(454, 128, 94, 20));
  field("FUNC_MACRO_CYCLES", QRect(550, 124, 54, 28));
  field("FUNC_MACRO_LIST2", QRect(36, 160, 410, 200));
  button("FUNC_MACRO_RECORD", QRect(458, 160, 146, 30), Look::kPrimary);
  button("FUNC_MACRO_DELETE2", QRect(458, 196, 146, 26), Look::kPill);
  button("FUNC_MACRO_CLEAR", QRect(458, 226, 146, 26), Look::kPill);
  button("FUNC_MACRO_UP_TOP", QRect(458, 256, 71, 26), Look::kPill);
  button("FUNC_MACRO_UP", QRect(533, 256, 71, 26), Look::kPill);
  button("FUNC_MACRO_DOWN", QRect(458, 286, 71, 26), Look::kPill);
  button("FUNC_MACRO_DOWN_BOTTOM", QRect(533, 286, 71, 26), Look::kPill);
  other("FUNC_MACRO_RECORD_DELAY", QRect(458, 322, 20, 20));
  other("FUNC_MACRO_RECORD_DELAY2", QRect(482, 322, 130, 20));
  // Dialog buttons.
  button("CONTROL2_APPLY", QRect(318, 390, 96, 34), Look::kTextPill, "Apply");
  button("CONTROL_CANCEL", QRect(420, 390, 96, 34), Look::kPill);
  button("CONTROL_OK", QRect(522, 390, 102, 34), Look::kPrimary);
  return d;
}

// A page's pictures show only the buttons that page shows: the page frame shows its picture, so a
// button of another page would appear there as a blank face.
DialogLayout CompositePageLayout(DialogLayout d, const std::string& page) {
  const bool macro_page = page == "macro" || page == "macro2";
  auto foreign = [&](const Control& c) {
    if (macro_page) return c.key == "CONTROL_OSK" || c.key == "CONTROL_CLEAR";
    if (c.key.rfind("FUNC_MACRO_", 0) == 0) return true;
    return page != "key" && c.key == "CONTROL_OSK";
  };
  std::erase_if(d.buttons, foreign);
  return d;
}

DialogLayout ProfileLayout() {
  DialogLayout d;
  d.size = QSize(520, 360);
  d.title = QStringLiteral("Profiles");
  auto button = [&](const std::string& key, QRect r, Look look, QString text) {
    d.buttons.push_back(Control{key, r, look, std::move(text), {}});
  };
  d.others.emplace_back("PROGRAM_LIST", QRect(16, 62, 380, 230));
  d.fields.push_back(QRect(16, 62, 380, 230));
  button("FUNC_LOAD", QRect(408, 62, 96, 32), Look::kTextPill, "Load");
  button("FUNC_DELETE", QRect(408, 100, 96, 32), Look::kTextPill, "Delete");
  button("CONTROL2_APPLY", QRect(196, 310, 96, 34), Look::kTextPill, "Apply");
  button("CONTROL_CANCEL", QRect(300, 310, 96, 34), Look::kTextPill, "Cancel");
  button("CONTROL_OK", QRect(404, 310, 100, 34), Look::kPrimaryText, "OK");
  return d;
}

DialogLayout UpdateLayout() {
  DialogLayout d;
  d.size = QSize(520, 300);
  d.title = QStringLiteral("Firmware update");
  auto button = [&](const std::string& key, QRect r, Look look, QString text) {
    d.buttons.push_back(Control{key, r, look, std::move(text), {}});
  };
  d.panels.emplace_back(QRect(16, 62, 488, 110), QString());
  d.others.emplace_back("CONTROL_UPStatic", QRect(30, 72, 460, 90));
  d.others.emplace_back("CONTROL_UPCombox", QRect(16, 190, 380, 30));
  d.fields.push_back(QRect(16, 190, 380, 30));
  button("CONTROL_OPENButton", QRect(404, 190, 100, 30), Look::kTextPill, "Browse\u2026");
  button("CONTROL_BACKUPButton", QRect(16, 250, 120, 34), Look::kTextPill, "Back up");
  button("CONTROL_CUPButton", QRect(298, 250, 96, 34), Look::kTextPill, "Cancel");
  button("CONTROL_UPButton", QRect(404, 250, 100, 34), Look::kPrimaryText, "Update");
  return d;
}

}  // namespace

void WriteDialogSkins(const std::filesystem::path& dir) {
  const QSize composite_size(640, 440);
  const DialogLayout composite = CompositeLayout();
  SaveImage(DrawDialog(composite, State::kNormal, false), dir / "composite_back.png");
  SaveImage(RoundedMask(composite_size, 14), dir / "composite_mask.png");
  // One set of state pictures per page, each with its page's accent on the frame.
  const std::pair<const char*, QColor> pages[] = {{"key", colours::kAccent},
                                                  {"macro", QColor(0xFF, 0x9F, 0x43)},
                                                  {"macro2", QColor(0xFF, 0x9F, 0x43)},
                                                  {"media", QColor(0x8E, 0x7C, 0xFF)},
                                                  {"function", QColor(0x5A, 0xB4, 0xFF)}};
  for (const auto& [page, tint] : pages) {
    const std::string name = page;
    const DialogLayout layout = CompositePageLayout(composite, name);
    SaveImage(DrawDialog(layout, State::kNormal, true, tint), dir / (name + "_normal.jpg"));
    SaveImage(DrawDialog(layout, State::kOver, true, tint), dir / (name + "_over.jpg"));
    SaveImage(DrawDialog(layout, State::kDown, true, tint), dir / (name + "_down.jpg"));
    if (name == "macro" || name == "macro2") {
      SaveImage(DrawDialog(layout, State::kDisabled, true, tint), dir / (name + "_disable.jpg"));
    }
  }
  WriteIni(composite, "composite_back.png", "composite_mask.png", dir / "Composite.ini");

  const DialogLayout profile = ProfileLayout();
  SaveImage(DrawDialog(profile, State::kNormal, false), dir / "profile_back.png");
  SaveImage(RoundedMask(profile.size, 14), dir / "profile_mask.png");
  SaveImage(DrawDialog(profile, State::kNormal, true), dir / "Profile_normal.jpg");
  SaveImage(DrawDialog(profile, State::kOver, true), dir / "Profile_over.jpg");
  SaveImage(DrawDialog(profile, State::kDown, true), dir / "Profile_down.jpg");
  WriteIni(profile, "profile_back.png", "profile_mask.png", dir / "Profile.ini");

  const DialogLayout update = UpdateLayout();
  SaveImage(DrawDialog(update, State::kNormal, false), dir / "update_back.png");
  SaveImage(RoundedMask(update.size, 14), dir / "update_mask.png");
  SaveImage(DrawDialog(update, State::kNormal, true), dir / "update_normal.jpg");
  SaveImage(DrawDialog(update, State::kOver, true), dir / "update_over.jpg");
  WriteIni(update, "update_back.png", "update_mask.png", dir / "UpdateDlg.ini");
}

}  // namespace skin_gen
