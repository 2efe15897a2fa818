// Shows the main window's lighting panel and keyboard view on the default skin, driving the
// virtual keyboard's device model in-process, and saves pictures of it:
//   lighting-shot <program folder> <output folder> [--idle SECONDS]
// lighting-effect-20.png: the panel on with effect 20 and painted per-key colours;
// lighting-wave.png, lighting-ripple.png: effects 1 and 16 of the preview in mid-animation.
// --idle: the process's CPU time while the window idles, panel on (effect 1 animating), panel
// off, and hidden with the panel on, each over SECONDS, as a share of one core.
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QScreen>
#include <QTimer>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>

#include "base/clock.h"
#include "base/prompter.h"
#include "keys/key_buttons.h"
#include "lighting/widgets/lighting_panel.h"
#include "lighting/widgets/lighting_panel_ids.h"
#include "lighting/widgets/panel_controls.h"
#include "link/commands.h"
#include "link/link.h"
#include "link/transport.h"
#include "ui/language.h"
#include "ui/widgets/base_dialog.h"
#include "vkbd/model/device_model.h"

using namespace tessaron;

namespace {

// The device model answering from inside WriteOne.
class InProcessTransport final : public link::Transport {
 public:
  explicit InProcessTransport(vkbd::DeviceModel& model) : m_model(model) {}
  void SetSink(link::TransportSink* sink) override { m_sink = sink; }
  int DeviceCount() override { return 1; }
  int WriteOne(const uint8_t* report) override {
    const auto reply = m_model.HandleReport(report, link::kReportSize);
    if (reply && m_sink != nullptr) m_sink->OnControlReport(reply->data(), reply->size());
    return 1;
  }
  void WriteBankReport(const uint8_t*) override {}

 private:
  vkbd::DeviceModel& m_model;
  link::TransportSink* m_sink = nullptr;
};

class EnglishKey final : public ui::ProgramKey {
 public:
  std::optional<uint32_t> ReadDword(std::string_view) const override { return ui::kEnglish; }
  bool WriteDword(std::string_view, uint32_t) override { return true; }
};
class EnglishSystem final : public ui::SystemLanguage {
 public:
  uint16_t DefaultLanguageId() const override { return ui::kEnglish; }
};
class NoPrompter final : public Prompter {
 public:
  void Message(std::string_view, std::string_view) override {}
  bool AskYesNo(std::string_view, bool) override { return false; }
  std::optional<std::string> OpenFile(const FileDialog&) override { return std::nullopt; }
  std::optional<std::string> SaveFile(const FileDialog&) override { return std::nullopt; }
  std::optional<uint32_t> ChooseColour(uint32_t) override { return std::nullopt; }
};

class ShotWindow final : public ui::CBaseDialog {
 public:
  using CBaseDialog::CBaseDialog;
  lighting::LightingPanel* panel = nullptr;
  void OnCommand(int id) override {
    if (panel != nullptr && panel->OnCommand(id)) return;
    CBaseDialog::OnCommand(id);
  }
  void OnTimer(int id) override {
    if (panel != nullptr) panel->OnTimer(id);
  }
};

void Settle(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

bool Save(ShotWindow& window, const std::filesystem::path& file) {
  Settle(300);
  QPixmap picture;
  if (QScreen* screen = window.screen()) picture = screen->grabWindow(window.winId());
  if (picture.isNull()) picture = window.grab();
  const bool ok = picture.save(QString::fromStdString(file.string()), "PNG");
  std::printf("%s %s\n", ok ? "written:" : "could not write", file.string().c_str());
  return ok;
}

double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The share of one core the process used while the event loop ran for `seconds`.
double IdleShare(int seconds) {
  QElapsedTimer wall;
  wall.start();
  const double before = CpuSeconds();
  Settle(seconds * 1000);
  return (CpuSeconds() - before) / (static_cast<double>(wall.elapsed()) / 1000.0);
}

void SelectEffect(ShotWindow& window, lighting::LightingPanel& panel, int effect) {
  auto* combo = window.ControlAs<QComboBox>(lighting::kIdEffectCombo);
  const int position = panel.lighting().effect_menu().PositionOf(effect);
  combo->setCurrentIndex(position);
  emit combo->activated(position);
}

void Click(ShotWindow& window, int id) {
  if (auto* button = window.ControlAs<QAbstractButton>(id)) button->click();
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc < 3) {
    std::fprintf(stderr, "usage: lighting-shot <program folder> <output folder>\n");
    return 2;
  }
  const std::filesystem::path program = argv[1];
  const std::filesystem::path out = argv[2];
  std::filesystem::create_directories(out);
  // Settings and user-mode files go to a scratch folder. Profile 1 starts from the factory user
  // modes of the skin, as after a restore.
  const std::filesystem::path scratch =
      std::filesystem::temp_directory_path() / ("lighting-shot-" + std::to_string(::getpid()));
  std::filesystem::create_directories(scratch);
  const auto factory = program / "Skins" / "UserDengColor_3.userd";
  for (const char* name : {"UserDengColor_3.userd", "UserDengColor_0.userd"}) {
    if (std::filesystem::exists(factory)) {
      std::filesystem::copy_file(factory, scratch / name,
                                 std::filesystem::copy_options::overwrite_existing);
    }
  }

  vkbd::DeviceModel model;
  InProcessTransport transport(model);
  link::Link link(transport, SystemClock::Instance());
  link::CommandSet commands(link);
  EnglishKey key;
  EnglishSystem system;
  ui::Language language(program, key, system);
  NoPrompter prompter;
  std::atomic<int> profile{0};

  ShotWindow window(102, nullptr, program / "Skins" / "Main.ini");
  window.Initialise();
  const ui::ButtonFaces faces = window.Faces("main_normal.jpg", "main_over.jpg", "main_down.jpg",
                                             "main_normal.jpg", "main_disable.jpg");
  for (const keys::KeyButton& b : keys::KeyButtons()) {
    window.PlaceImageButton(b.control_id, keys::KeyButtonSkinKey(b), faces);
  }
  for (int g = 0; g < keys::kGButtonCount; ++g) {
    window.PlaceImageButton(keys::kGButtonIds[static_cast<size_t>(g)], keys::GButtonSkinKey(g),
                            faces);
  }
  window.PlaceImageButton(keys::kFnButtonId, "KEY_FN", faces);

  lighting::LightingPanel::Hooks hooks;
  hooks.profile_guard = [] { return true; };
  lighting::LightingPanel panel(window, commands, profile, language, prompter, scratch / "wskb.ini",
                                (scratch / "UserDengColor_").string(), hooks);
  window.panel = &panel;
  panel.Build();
  panel.OnLanguage(0);
  panel.OnProfileReloaded();
  window.move(0, 0);
  window.show();
  // The keys show their faces first; colour frames are drawn over what a key showed.
  Settle(300);
  Click(window, lighting::kIdSwitchPicture);

  // Effect 20: paint rows of keys in a few colours.
  SelectEffect(window, panel, 20);
  auto* paint = window.ControlAs<lighting::CColourPickerButton>(lighting::kIdPaintColourButton);
  const struct {
    uint32_t colour;
    const char* keys[16];
  } strokes[] = {
      {0xFFB000,
       {"Esc", "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10", "F11", "F12"}},
      {0x00D7FF, {"W", "A", "S", "D", "Up", "Down", "Left", "Right"}},
      {0x7A30FF, {"Q", "E", "R", "F", "Space", "LeftShift", "LeftCtrl"}},
      {0x50FF40, {"1", "2", "3", "4", "5", "6", "7", "8", "9", "0"}},
  };
  for (const auto& stroke : strokes) {
    paint->Choose(stroke.colour);
    for (const char* name : stroke.keys) {
      if (name == nullptr) break;
      if (const keys::KeyButton* b = keys::FindKeyButtonByName(name))
        panel.OnKeyButtonClicked(b->control_id);
    }
  }
  panel.OnTimer(lighting::kTimerPreview);
  bool ok = Save(window, out / "lighting-effect-20.png");

  // Effect 1 (wave) in its colours of the wheel, and the ripple of effect 16: each twelve ticks
  // into its animation.
  const struct {
    int effect;
    int switch_id;
    const char* file;
  } animations[] = {{1, lighting::kIdMulticolourSwitch, "lighting-wave.png"},
                    {16, lighting::kIdReactiveRandomSwitch, "lighting-ripple.png"}};
  for (const auto& a : animations) {
    SelectEffect(window, panel, a.effect);
    if (!panel.lighting().state().multicolour) Click(window, a.switch_id);
    window.StopTimer(lighting::kTimerPreview);
    for (int i = 0; i < 12; ++i) panel.OnTimer(lighting::kTimerPreview);
    window.StopTimer(lighting::kTimerPreview);
    ok = Save(window, out / a.file) && ok;
  }

  if (argc >= 5 && std::strcmp(argv[3], "--idle") == 0) {
    const int seconds = std::max(1, std::atoi(argv[4]));
    SelectEffect(window, panel, 1);
    window.StartTimer(lighting::kTimerPreview, lighting::kPreviewTickMs);
    const double on = IdleShare(seconds);
    Click(window, lighting::kIdSwitchPicture);
    const double off = IdleShare(seconds);
    Click(window, lighting::kIdSwitchPicture);
    window.hide();
    const double hidden = IdleShare(seconds);
    std::printf(
        "idle CPU over %d s each, share of one core: panel on %.3f %%, panel off %.3f %%, "
        "hidden with the panel on %.3f %%\n",
        seconds, 100 * on, 100 * off, 100 * hidden);
  }

  window.panel = nullptr;
  std::filesystem::remove_all(scratch);
  return ok ? 0 : 1;
}
