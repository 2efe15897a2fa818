// Shows the default skin's main window with every control of Main.ini in place and saves a
// picture of it: skin-preview <program folder> <output.png> [--hover KEY_01E]
// Image buttons are CPngButtons on a CBaseDialog; labels, pictures and lists are stand-ins for
// the controls the main window gives those places.
#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QEnterEvent>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <cstdio>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "keys/key_buttons.h"
#include "text/skin_layout.h"
#include "ui/widgets/base_dialog.h"
#include "ui/widgets/png_button.h"

using namespace tessaron::text;
using namespace tessaron::ui;

namespace {

// The keys of one section, in file order.
std::vector<std::string> SectionKeys(const std::filesystem::path& file,
                                     const std::string& section) {
  std::ifstream in(file);
  std::vector<std::string> keys;
  std::string line;
  bool inside = false;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() > 1 && line.front() == '[') {
      inside = line == "[" + section + "]";
      continue;
    }
    const auto eq = line.find('=');
    if (inside && eq != std::string::npos) keys.push_back(line.substr(0, eq));
  }
  return keys;
}

bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

class PreviewWindow : public CBaseDialog {
 public:
  PreviewWindow(const std::filesystem::path& skins, std::string hover)
      : CBaseDialog(102, nullptr, skins / "Main.ini"), m_hover(std::move(hover)) {}

 protected:
  void OnInitDialog() override {
    CBaseDialog::OnInitDialog();
    const ButtonFaces faces = Faces("main_normal.jpg", "main_over.jpg", "main_down.jpg",
                                    "main_normal.jpg", "main_disable.jpg");
    const ButtonFaces dialog_faces = Faces("main_normal.jpg", "main_over.jpg", "main_down.jpg",
                                           "main_normal.jpg", "main_normal.jpg");
    const ButtonFaces lock_faces = Faces("main_normal.jpg", "main_normal.jpg", "main_normal.jpg",
                                         "main_normal.jpg", "main_over.jpg");
    const std::set<std::string> picture_keys = {
        "CONTROL_DengStaPic",  "CONTROL_BLFXLStaPic", "CONTROL_BLFXRStaPic", "CONTROL_HXsjsStaPic",
        "CONTROL_LightSlider", "CONTROL_SpeedSlider", "CONTROL_JDTStatic"};
    // Effect 1 with the panel on: what the lighting area shows most of the time.
    const std::set<std::string> shown_labels = {
        "CONTROL_DengStatic", "CONTROL_LightStatic", "CONTROL_SpeedStatic",
        "CONTROL_BLFXStatic", "CONTROL_HXysStatic",  "CONTROL_HXsjsStatic",
        "CONTROL_UsbStatic",  "CONTROL_Profiles",    "CONTROL_Lighting"};
    const std::map<std::string, std::string> label_keys = {
        {"CONTROL_DengStatic", "Deng"},   {"CONTROL_LightStatic", "Light"},
        {"CONTROL_SpeedStatic", "Speed"}, {"CONTROL_BLFXStatic", "FX"},
        {"CONTROL_HXysStatic", "Color"},  {"CONTROL_HXsjsStatic", "DC"},
        {"CONTROL_UsbStatic", "Usb"},     {"CONTROL_Profiles", "Profiles"},
        {"CONTROL_Lighting", "Lighting"}};
    const std::map<std::string, std::string> pictures = {
        {"CONTROL_DengStaPic", "dengdown.bmp"}, {"CONTROL_BLFXLStaPic", "leftdown.bmp"},
        {"CONTROL_BLFXRStaPic", "rightup.bmp"}, {"CONTROL_HXsjsStaPic", "sjsdown.bmp"},
        {"CONTROL_LightSlider", "25.bmp"},      {"CONTROL_SpeedSlider", "39.bmp"},
        {"CONTROL_JDTStatic", "jdt3.bmp"}};
    const std::map<std::string, QString> captions = {
        {"FUNC_PROFILE1", "Profile 1"},
        {"FUNC_PROFILE2", "Profile 2"},
        {"FUNC_PROFILE3", "Profile 3"},
        {"FUNC_PROFILES", "$Profile0"},
        {"FUNC_MACRO", "Macros"},
        {"FUNC_DEFAULT", "Defaults"},
        {"FUNC_SWITCH", "Switch to the color keys mode"},
        {"CONTROL_OK", "OK"},
        {"CONTROL_CANCEL", "Cancel"},
        {"CONTROL2_APPLY", "Apply"}};

    int id = 5000;
    for (const std::string& key : SectionKeys(LayoutPath(), "BUTTONINFO")) {
      ++id;
      if (StartsWith(key, "CONTROL_BLFX") && (key.back() == '2' || key.back() == '3')) continue;
      const bool image_button =
          StartsWith(key, "KEY_") || StartsWith(key, "FUNC_") || StartsWith(key, "LOCK_") ||
          StartsWith(key, "FLIP_") || key == "OSTREL_LINK" || key == "CONTROL_OK" ||
          key == "CONTROL_CANCEL" || key == "CONTROL2_APPLY" || key == "CONTROL_HELP" ||
          key == "CONTROL_CLOSE" || key == "CONTROL_MINIMIZE" || key == "CONTROL_MENU";
      if (image_button) {
        const bool dialog_button = StartsWith(key, "CONTROL");
        const bool lock = StartsWith(key, "LOCK_");
        CPngButton* button = PlaceImageButton(id, key,
                                              lock            ? lock_faces
                                              : dialog_button ? dialog_faces
                                                              : faces);
        if (auto it = captions.find(key); it != captions.end()) {
          CaptionStyle style;
          style.font_family = QStringLiteral("DejaVu Sans");
          style.point_size = 9.5;
          if (key == "CONTROL_OK")
            style.normal = style.hover_or_selected = style.pressed = QColor(0x08, 0x1C, 0x1A);
          button->SetCaptionStyle(style);
          button->setText(it->second);
        }
        if (key == "FUNC_PROFILE1" || key == "FUNC_REPORT4" || key == "LOCK_NUM")
          button->SetSelected(true);
        if (key == "FUNC_G1" || key == "FUNC_G2" || key == "FUNC_G3" || key == "FUNC_G4" ||
            key == "FUNC_G5") {
          CaptionStyle style;
          style.font_family = QStringLiteral("DejaVu Sans");
          style.point_size = 8.5;
          button->SetCaptionStyle(style);
          button->setText(QStringLiteral("A%1").arg(key.back()));
        }
        if (key == m_hover) m_hover_button = button;
        continue;
      }
      if (auto it = pictures.find(key); it != pictures.end()) {
        auto* label = new QLabel(this);
        label->setPixmap(SkinPicture(it->second));
        RegisterControl(id, label);
        PlaceControl(id, key, DisableRule::kNeverDisable);
        continue;
      }
      if (key == "CONTROL_XGcombox") {
        auto* combo = new QComboBox(this);
        combo->addItem(QStringLiteral("Wave"));
        combo->setStyleSheet(
            "QComboBox{background:transparent;border:none;color:#D9DDE6;padding-left:10px;"
            "font-family:'DejaVu "
            "Sans';font-size:12px}QComboBox::drop-down{border:none;width:24px}");
        RegisterControl(id, combo);
        PlaceControl(id, key, DisableRule::kNeverDisable);
        continue;
      }
      if (key == "CONTROL_HXysButton") {
        auto* swatch = new QLabel(this);
        swatch->setStyleSheet("background:#FF3B4E;border:2px solid #3C414E;border-radius:7px");
        RegisterControl(id, swatch);
        PlaceControl(id, key, DisableRule::kNeverDisable);
        continue;
      }
      if (shown_labels.count(key) != 0) {
        auto* label = new QLabel(QString::fromStdString(LabelText(
                                     Layout(), SkinLabelSet::kControlName, label_keys.at(key))),
                                 this);
        const bool title =
            key == "CONTROL_Profiles" || key == "CONTROL_Lighting" || key == "CONTROL_UsbStatic";
        label->setStyleSheet(
            title ? "color:#7D8494;font-family:'DejaVu Sans';font-size:11px;font-weight:bold;"
                    "letter-spacing:1px"
                  : "color:#D9DDE6;font-family:'DejaVu Sans';font-size:12px");
        if (title) label->setText(label->text().toUpper());
        RegisterControl(id, label);
        PlaceControl(id, key, DisableRule::kNeverDisable);
        continue;
      }
      if (key == "OSTREL_VER") {
        auto* label = new QLabel(QStringLiteral("Version " TESSARON_VERSION), this);
        label->setStyleSheet("color:#5D6474;font-family:'DejaVu Sans';font-size:11px");
        RegisterControl(id, label);
        PlaceControl(id, key, DisableRule::kNeverDisable);
      }
    }
  }

 public:
  void ShowHover() {
    if (m_hover_button == nullptr) return;
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QApplication::sendEvent(m_hover_button, &enter);
  }

 private:
  std::string m_hover;
  CPngButton* m_hover_button = nullptr;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: skin-preview <program folder> <output.png> [--hover KEY]\n");
    return 2;
  }
  QApplication app(argc, argv);
  std::string hover = "KEY_01E";
  for (int i = 3; i + 1 < argc; ++i) {
    if (std::string(argv[i]) == "--hover") hover = argv[i + 1];
  }
  PreviewWindow window(std::filesystem::path(argv[1]) / "Skins", hover);
  // Keep the pointer off the window: only the chosen key shows its hover face.
  QCursor::setPos(0, 0);
  window.move(40, 40);
  window.show();
  window.ShowHover();
  const QString output = QString::fromLocal8Bit(argv[2]);
  int status = 1;
  QTimer::singleShot(700, [&] {
    QPixmap shot;
    if (QGuiApplication::platformName() == QLatin1String("offscreen")) {
      shot = window.grab();  // no screen to read: the window's own rendering, without its shape
    } else {
      // The screen as a person sees it, masked corners included.
      const QRect frame = window.frameGeometry().adjusted(-12, -12, 12, 12);
      shot = window.screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
    }
    status = shot.save(output, "PNG") ? 0 : 1;
    app.quit();
  });
  app.exec();
  return status;
}
