// Opens the key assignment dialog on its macro page, records a short macro through the real
// capture path (synthesized key events), and saves a picture of the window.
// Usage: tessaron-shot-composite PROGRAM_DIR OUTPUT.png
#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QPixmap>
#include <QScreen>
#include <QTimer>

#include <cstdio>
#include <filesystem>
#include <memory>

#include "base/clock.h"
#include "base/prompter.h"
#include "keys/english_texts.h"
#include "keys/widgets/composite_dialog.h"
#include "link/commands.h"
#include "link/link.h"
#include "profiles/assignments.h"
#include "profiles/keyboard_ops.h"
#include "profiles/profile_data.h"
#include "support/fake_transports.h"
#include "text/ini_file.h"
#include "text/language.h"
#include "text/program_key.h"
#include "vkbd/model/device_model.h"

namespace {

using namespace tessaron;

class QuietPrompter final : public Prompter {
 public:
  void Message(std::string_view, std::string_view) override {}
  bool AskYesNo(std::string_view, bool) override { return false; }
  std::optional<std::string> OpenFile(const FileDialog&) override { return std::nullopt; }
  std::optional<std::string> SaveFile(const FileDialog&) override { return std::nullopt; }
  std::optional<uint32_t> ChooseColour(uint32_t) override { return std::nullopt; }
};

class EnglishKey final : public text::ProgramKey {
 public:
  std::optional<uint32_t> ReadDword(std::string_view) const override { return 0x0409; }
  bool WriteDword(std::string_view, uint32_t) override { return true; }
};

class FixedLanguage final : public text::SystemLanguage {
 public:
  uint16_t DefaultLanguageId() const override { return 0x0409; }
};

void Key(QWidget& target, uint16_t evdev, bool release) {
  QKeyEvent event(release ? QEvent::KeyRelease : QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier,
                  evdev + 8u, 0, 0);
  QApplication::sendEvent(&target, &event);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s PROGRAM_DIR OUTPUT.png\n", argv[0]);
    return 2;
  }
  QApplication app(argc, argv);
  const std::filesystem::path program_dir = argv[1];
  const QString output = QString::fromLocal8Bit(argv[2]);

  vkbd::DeviceModel model{vkbd::Memories::Factory()};
  testing::LoopbackTransport transport{model};
  ManualClock clock;
  link::Link link{transport, clock};
  link::CommandSet commands{link};
  profiles::ProfileData working;
  QuietPrompter prompter;
  EnglishKey key;
  FixedLanguage system;
  text::Language language(program_dir, key, system);
  keys::MemoryViewSettings settings;
  settings.values[language.Text("IDS_MACRO_ACTION_RECORD_DELAY")] =
      std::string(1, '1');  // a move: GCC 12 misreads a literal assignment

  macros::MacroRecord record{};
  macros::SetName(record, u"Quick reload");
  record.id = 1;
  record.cycles = 2;
  working.macros() = {record};
  profiles::SetAssignment(working, 0, 0x3B, keys::kEntryMacro, 2, 1);  // F1 plays it

  keys::Tessaron_DlgComposite dialog(
      nullptr, program_dir / "Skins" / "Composite.ini",
      keys::CompositeContext{working, [&] { return profiles::CurrentLayer(commands); }, language,
                             prompter, settings, clock},
      keys::CompositeHooks{});
  dialog.SetTarget(0x3B, 1010);
  dialog.move(40, 40);
  dialog.show();

  // Record: R pressed, Shift+2 typed, R released, with measured pauses.
  dialog.SendCommand(keys::composite_id::kRecord);
  const std::pair<uint16_t, bool> strokes[] = {{19, false}, {42, false}, {3, false},
                                               {3, true},   {42, true},  {19, true}};
  int pause = 180;
  for (const auto& [evdev, release] : strokes) {
    clock.SleepFor(Millis(pause));
    pause = pause == 180 ? 60 : 180;
    Key(dialog, evdev, release);
  }
  dialog.SendCommand(keys::composite_id::kRecord);

  QTimer::singleShot(400, &app, [&] {
    QPixmap shot = dialog.screen()->grabWindow(dialog.winId());
    if (shot.isNull() || shot.toImage().allGray()) shot = dialog.grab();
    const bool saved = shot.save(output);
    std::fprintf(stderr, saved ? "saved %s\n" : "could not save %s\n", argv[2]);
    app.exit(saved ? 0 : 1);
  });
  return app.exec();
}
