#include "app/widgets/main_window.h"

#include <gtest/gtest.h>

#include "app/instance_request.h"
#include "link/protocol_trace.h"

#include <atomic>
#include <thread>

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <fstream>
#include <set>

#include "../profiles/profile_fixture.h"
#include "keys/default_key_map.h"
#include "keys/english_texts.h"
#include "link/commands.h"
#include "macros/macro_record.h"
#include "profiles/assignments.h"
#include "profiles/keyboard_ops.h"
#include "profiles/profile_file.h"
#include "support/application.h"
#include "support/fake_transports.h"
#include "support/scripted_prompter.h"
#include "support/temp_folder.h"
#include "support/virtual_keyboard.h"
#include "text/program_key.h"
#include "ui/widgets/main_window_part.h"

namespace tessaron::app {
namespace {

// What the single-instance channel carries.
constexpr uint16_t kOpen = InstanceRequest::kOpenMessage;
constexpr uint16_t kKill = InstanceRequest::kKillMessage;
constexpr uint32_t kOpenTag = InstanceRequest::kOpenTag;
constexpr uint32_t kKillTag = InstanceRequest::kKillTag;

class MemoryKey final : public text::ProgramKey {
 public:
  std::optional<uint32_t> ReadDword(std::string_view) const override { return language; }
  bool WriteDword(std::string_view name, uint32_t value) override {
    if (name == "dwLanguageId") language = value;
    return true;
  }
  uint32_t language = 0x0409;
};

class EnglishSystem final : public text::SystemLanguage {
 public:
  uint16_t DefaultLanguageId() const override { return 0x0409; }
};

// Stands for the firmware update part: takes the command that opens it.
class CommandRecorder final : public ui::MainWindowPart {
 public:
  explicit CommandRecorder(ui::CBaseDialog& window) : m_window(window) {}
  void Build() override {
    m_window.BindCommand(CTessaronDlg::kCmdUpdate,
                         [this] { ids.push_back(CTessaronDlg::kCmdUpdate); });
  }
  std::vector<int> ids;

 private:
  ui::CBaseDialog& m_window;
};

// Processes events until `done` holds or five seconds pass.
bool WaitFor(const std::function<bool()>& done) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > 5000) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

// A program folder with a minimal skin and language file, the device model behind the link.
class MainWindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    tessaron::testing::EnsureApplication();
    CTrayIcon::SetTrayAvailableForTesting(true);
  }

  void SetUp() override {
    std::filesystem::create_directories(root / "bin" / "Skins");
    std::filesystem::create_directories(root / "docs");
    QImage back(320, 200, QImage::Format_RGB32);
    back.fill(QColor(0x20, 0x22, 0x28));
    back.save(QString::fromStdString((root / "bin" / "Skins" / "back.png").string()));
    std::ofstream(root / "bin" / "Skins" / "Main.ini")
        << "[SCREEN]\nMain=back.png\n[BUTTONINFO]\nCONTROL_OK=200,160,50,20\n"
           "CONTROL_CANCEL=260,160,50,20\nCONTROL2_APPLY=140,160,50,20\n";
    std::ofstream(root / "bin" / "Lang0409.ini")
        << "[TEXT]\nIDS_MAIN_DEVICE_PROMRT=No keyboard\nIDS_KEYBOARD_TRAY_DESC=Keyboard\n"
           "IDS_MAIN_KEYBOARD_ABSENT=Unplugged.\nIDS_MAIN_APPLY_PROMPT=Write it\n";
    language = std::make_unique<text::Language>(root / "bin", key, system);
  }

  void TearDown() override {
    if (window) window->Shutdown();
    CTrayIcon::SetTrayAvailableForTesting(true);
  }

  void Start(bool start_hidden = false) {
    MainWindowEnvironment env;
    env.paths = ProgramPaths::FromExecutable(root / "bin" / "tessaron", root / "docs");
    env.documents = root / "docs";
    env.prompter = prompter_override != nullptr ? prompter_override : &prompter;
    env.clock = &clock;
    env.language = language.get();
    env.start_hidden = start_hidden;
    env.window_system_minimises = [this] { return minimises; };
    env.bind_transport = [this](link::LinkState&) -> std::unique_ptr<link::Transport> {
      auto transport = std::make_unique<testing::LoopbackTransport>(model);
      loopback = transport.get();
      if (!traceable) return transport;
      auto traced = link::TraceableTransport(std::move(transport), clock);
      tracer = traced.get();
      return traced;
    };
    if (denied > 0) env.denied_devices = [this] { return denied; };
    if (traceable) {
      env.record_protocol_trace = [this](const std::string& file) {
        return tracer->RecordTo(file);
      };
      env.protocol_trace_recording = [this] { return tracer->recording(); };
    }
    window = std::make_unique<CTessaronDlg>(std::move(env));
    auto recorder = std::make_unique<CommandRecorder>(*window);
    part_commands = &recorder->ids;
    window->AddPart(std::move(recorder));
    window->Initialise();
    ASSERT_TRUE(WaitFor([this] { return window->state().presence.init_complete.load(); }));
    WaitWorkers();
    QCoreApplication::processEvents();
  }

  void Settle() {
    QCoreApplication::processEvents();
    WaitWorkers();
    QCoreApplication::processEvents();
  }

  // The keyboard worker hands its results to this thread, which may give it more work: served
  // until both rest.
  void WaitWorkers() {
    for (int quiet = 0; quiet < 3;) {
      std::atomic<bool> idle{false};
      std::thread waiter([&] {
        window->session()->WaitIdle();
        idle.store(true);
      });
      while (!idle.load()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
      waiter.join();
      QCoreApplication::processEvents();
      quiet = window->session()->worker().Busy() || window->Reading() ? 0 : quiet + 1;
    }
  }

  size_t SentWithCommand(uint8_t command) const {
    return static_cast<size_t>(testing::VirtualKeyboard::CountSent(loopback->sent(), command));
  }

  testing::TempFolder root{"main-window"};
  MemoryKey key;
  EnglishSystem system;
  std::unique_ptr<text::Language> language;
  testing::ScriptedPrompter prompter;
  Prompter* prompter_override = nullptr;
  ManualClock clock;
  vkbd::DeviceModel model;
  testing::LoopbackTransport* loopback = nullptr;
  bool traceable = false;
  int denied = 0;  // keyboards present but closed to the user
  link::TracingTransport* tracer = nullptr;
  std::unique_ptr<CTessaronDlg> window;
  std::vector<int>* part_commands = nullptr;  // what reached the window's parts
  bool minimises = false;  // whether the pretended window system keeps minimised windows
};

TEST_F(MainWindowTest, StartWithKeyboardOpensOnceAfterInitialisation) {
  Start();
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(window->tray().shownIcon(), CTrayIcon::kIconKeyboard);
  EXPECT_EQ(window->state().presence.active_profile.load(), 0);
  EXPECT_TRUE(std::filesystem::exists(root / "docs" / "Tessaron_09A" / "$Profile0"));
  window->SendCommand(ui::kIdCancel);
  Settle();
  EXPECT_FALSE(window->isVisible());
  // The same count again changes nothing and asks the keyboard nothing.
  loopback->ClearSent();
  window->session()->presence().Start(1);
  Settle();
  EXPECT_FALSE(window->isVisible());
  EXPECT_TRUE(loopback->sent().empty());
}

TEST_F(MainWindowTest, StartHiddenStaysHiddenWithKeyboard) {
  Start(/*start_hidden=*/true);
  EXPECT_FALSE(window->isVisible());
  EXPECT_EQ(window->tray().shownIcon(), CTrayIcon::kIconKeyboard);
}

TEST_F(MainWindowTest, WithoutKeyboardOpenSaysSoAndArrivalDoesNotOpen) {
  model.SetPlugged(false);
  Start();
  EXPECT_FALSE(window->isVisible());
  EXPECT_EQ(window->tray().shownIcon(), CTrayIcon::kIconNoKeyboard);
  window->HandleInstanceRequest(kOpen, kOpenTag);
  ASSERT_EQ(prompter.messages.size(), 1u);
  EXPECT_EQ(prompter.messages[0], "No keyboard");
  EXPECT_FALSE(window->isVisible());
  model.SetPlugged(true);
  ASSERT_TRUE(WaitFor([this] { return window->tray().shownIcon() == CTrayIcon::kIconKeyboard; }));
  Settle();
  EXPECT_FALSE(window->isVisible());
  EXPECT_EQ(window->state().presence.active_profile.load(), 0);
}

TEST_F(MainWindowTest, AKeyboardClosedToTheUserGetsTheCommandThatOpensIt) {
  model.SetPlugged(false);
  denied = 1;
  Start();
  window->HandleInstanceRequest(kOpen, kOpenTag);
  ASSERT_EQ(prompter.messages.size(), 1u);
  EXPECT_NE(prompter.messages[0].find(
                "\n\nsudo cp '" + (root / "bin" / "70-tessaron.rules").string() +
                "' /etc/udev/rules.d/ && sudo udevadm control --reload && sudo udevadm trigger"),
            std::string::npos)
      << prompter.messages[0];
}

TEST_F(MainWindowTest, TheMenusProtocolTraceRecordsUntilSwitchedOff) {
  traceable = true;
  Start();
  const auto file = root / "docs" / "Tessaron_09A" / "protocol-trace.txt";
  auto lines = [&] {
    std::ifstream in(file);
    size_t n = 0;
    for (std::string line; std::getline(in, line);) ++n;
    return n;
  };
  auto replug = [&] {
    model.SetPlugged(false);
    ASSERT_TRUE(
        WaitFor([this] { return window->tray().shownIcon() == CTrayIcon::kIconNoKeyboard; }));
    model.SetPlugged(true);
    ASSERT_TRUE(WaitFor([this] { return window->tray().shownIcon() == CTrayIcon::kIconKeyboard; }));
    Settle();
  };
  EXPECT_FALSE(std::filesystem::exists(file));
  window->SetProtocolTrace(true);
  ASSERT_FALSE(prompter.messages.empty());
  EXPECT_NE(prompter.messages.back().find("\n" + file.string()), std::string::npos)
      << prompter.messages.back();
  replug();  // the arrival reads the keyboard: recorded
  const size_t recorded = lines();
  EXPECT_GT(recorded, 10u);
  window->SetProtocolTrace(false);
  replug();
  EXPECT_EQ(lines(), recorded) << "nothing is recorded once it is off";
}

TEST_F(MainWindowTest, TheMenuChoosesTheLanguageAtOnceAndForTheNextStart) {
  std::ofstream(root / "bin" / "Lang0409.ini", std::ios::app)
      << "IDS_LANGUAGE_NAME=English\nIDS_MAIN_Apply=Apply\nIDS_BUTTON_MENU_LANGUAGE=Language\n";
  std::ofstream(root / "bin" / "Lang0407.ini")
      << "[TEXT]\nIDS_LANGUAGE_NAME=Deutsch\nIDS_MAIN_Apply=Übernehmen\n"
         "IDS_BUTTON_MENU_LANGUAGE=Sprache\n";
  Start();
  auto menu_languages = [this] {
    QMenu menu;
    window->FillButtonMenu(menu);
    QAction* entry = menu.findChild<QAction*>(QStringLiteral("language"));
    std::vector<std::pair<QString, bool>> names;  // each language's name and its tick
    if (entry != nullptr) {
      for (QAction* a : entry->menu()->actions()) names.emplace_back(a->text(), a->isChecked());
    }
    return std::make_pair(entry != nullptr ? entry->text() : QString(), names);
  };
  auto [title, names] = menu_languages();
  EXPECT_EQ(title, QStringLiteral("Language"));
  // Only the languages whose files are there, each under its own name.
  using Names = std::vector<std::pair<QString, bool>>;
  EXPECT_EQ(names, (Names{{QStringLiteral("English"), true}, {QStringLiteral("Deutsch"), false}}));
  EXPECT_EQ(window->Button(CTessaronDlg::kIdApply)->text(), QStringLiteral("Apply"));
  // Qt's own buttons, as a question shows them.
  auto yes_text = [] {
    QMessageBox box(QMessageBox::Question, {}, {}, QMessageBox::Yes | QMessageBox::No);
    return box.button(QMessageBox::Yes)->text();
  };
  EXPECT_EQ(yes_text(), QStringLiteral("&Yes"));

  window->ChooseLanguage(7);
  EXPECT_EQ(key.language, 0x0407u);  // kept for the next start
  EXPECT_EQ(window->Button(CTessaronDlg::kIdApply)->text(),
            QStringLiteral("Übernehmen"));  // and shown now
  std::tie(title, names) = menu_languages();
  EXPECT_EQ(title, QStringLiteral("Sprache"));
  EXPECT_EQ(names, (Names{{QStringLiteral("English"), false}, {QStringLiteral("Deutsch"), true}}));
  EXPECT_EQ(yes_text(), QStringLiteral("&Ja"));
  window->ChooseLanguage(0);
  EXPECT_EQ(yes_text(), QStringLiteral("&Yes"));
}

// Each item of the Menu button's menu sends a command of its own: two on one id run one slot, as
// when bringing back the colour layouts opened the rules editor.
TEST_F(MainWindowTest, EachMenuItemSendsItsOwnCommand) {
  Start(/*start_hidden=*/true);
  QMenu menu;
  window->FillButtonMenu(menu);
  std::set<int> ids;
  for (QAction* a : menu.actions()) {
    const int id = a->data().toInt();
    if (id == 0) continue;
    EXPECT_TRUE(ids.insert(id).second) << a->text().toStdString();
  }
  EXPECT_GE(ids.size(), 5u);
}

// The firmware update dialog (a part's, command 32780) is reached from the Menu button's menu and
// by "tessaron /Update", whose request shows the window first; never without a keyboard.
TEST_F(MainWindowTest, TheUpdateDialogIsReachedFromTheMenuAndByTheUpdateRequest) {
  std::ofstream(root / "bin" / "Lang0409.ini", std::ios::app)
      << "IDS_BUTTON_MENU_UPDATE=Firmware update...\n";
  Start(/*start_hidden=*/true);
  auto update_entry = [this] {
    QMenu menu;
    window->FillButtonMenu(menu);
    for (QAction* a : menu.actions()) {
      if (a->data().toInt() == CTessaronDlg::kCmdUpdate)
        return std::make_pair(a->text(), a->isEnabled());
    }
    return std::make_pair(QString(), false);
  };
  EXPECT_EQ(update_entry(), std::make_pair(QStringLiteral("Firmware update..."), true));
  QMenu menu;
  window->FillButtonMenu(menu);
  for (QAction* a : menu.actions()) {
    if (a->data().toInt() == CTessaronDlg::kCmdUpdate) a->trigger();
  }
  EXPECT_EQ(*part_commands, std::vector<int>{CTessaronDlg::kCmdUpdate});

  part_commands->clear();
  EXPECT_FALSE(window->isVisible());
  window->HandleInstanceRequest(kOpen, InstanceRequest::kUpdateTag);
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(*part_commands, std::vector<int>{CTessaronDlg::kCmdUpdate});

  model.SetPlugged(false);
  ASSERT_TRUE(WaitFor([this] { return window->tray().shownIcon() == CTrayIcon::kIconNoKeyboard; }));
  Settle();
  part_commands->clear();
  EXPECT_FALSE(update_entry().second);
  window->HandleInstanceRequest(kOpen, InstanceRequest::kUpdateTag);
  EXPECT_TRUE(part_commands->empty());
  EXPECT_EQ(prompter.messages.back(), "No keyboard");
}

TEST_F(MainWindowTest, UnplugHidesAndReplugDoesNotReopen) {
  Start();
  ASSERT_TRUE(window->isVisible());
  model.SetPlugged(false);
  ASSERT_TRUE(WaitFor([this] { return window->tray().shownIcon() == CTrayIcon::kIconNoKeyboard; }));
  Settle();
  EXPECT_FALSE(window->isVisible());
  EXPECT_EQ(window->state().presence.active_profile.load(), -1);
  model.SetPlugged(true);
  ASSERT_TRUE(WaitFor([this] { return window->tray().shownIcon() == CTrayIcon::kIconKeyboard; }));
  Settle();
  EXPECT_FALSE(window->isVisible());
}

TEST_F(MainWindowTest, RequestsActOnlyOnTheirOwnTag) {
  Start(/*start_hidden=*/true);
  window->HandleInstanceRequest(kOpen, 0x12345678);
  window->HandleInstanceRequest(kKill, kOpenTag);
  window->HandleInstanceRequest(0x4D4E, 0);
  EXPECT_FALSE(window->isVisible());
  EXPECT_FALSE(window->ShutDown());
  window->HandleInstanceRequest(kOpen, kOpenTag);
  EXPECT_TRUE(window->isVisible());
  window->HandleInstanceRequest(kKill, kKillTag);
  EXPECT_TRUE(window->ShutDown());
  EXPECT_FALSE(window->tray().shown());
}

TEST_F(MainWindowTest, EnterAndEscapeNeverCloseTheWindow) {
  Start();
  ASSERT_TRUE(window->isVisible());
  QTest::keyClick(window.get(), Qt::Key_Escape);
  QTest::keyClick(window.get(), Qt::Key_Return);
  QTest::keyClick(window->Button(ui::kIdOk), Qt::Key_Enter);
  EXPECT_TRUE(window->isVisible());
  EXPECT_FALSE(window->ShutDown());
}

TEST_F(MainWindowTest, TrayIndicationFromTheKeyboard) {
  Start();
  model.PressTray(true);
  ASSERT_TRUE(WaitFor([this] { return window->tray().shownIcon() == CTrayIcon::kIconIndication; }));
  model.PressTray(false);
  ASSERT_TRUE(WaitFor([this] { return window->tray().shownIcon() == CTrayIcon::kIconKeyboard; }));
}

TEST_F(MainWindowTest, ShutdownClosesAQuestionLeftOpen) {
  Start(/*start_hidden=*/true);
  QDialog question(window.get());
  QTimer::singleShot(0, window.get(), [this] { window->Shutdown(); });
  QTimer::singleShot(5000, &question, &QDialog::accept);  // the fault would otherwise hang here
  EXPECT_EQ(question.exec(), QDialog::Rejected);
  EXPECT_TRUE(window->ShutDown());
}

TEST_F(MainWindowTest, ApplyDownloadsTheActiveLayerOnAWorker) {
  Start(/*start_hidden=*/true);
  {
    std::lock_guard lock(window->state().working.lock());
    profiles::SetAssignment(window->state().working, 0, 0x1E, 1, 0, 0);  // A: disabled
  }
  window->SetApplyEnabled(true);
  loopback->ClearSent();
  window->Apply();
  EXPECT_TRUE(window->ApplyRunning());
  ASSERT_TRUE(WaitFor([this] { return !window->ApplyRunning(); }));
  EXPECT_FALSE(window->state().apply_enabled.load());
  EXPECT_EQ(SentWithCommand(link::kCmdWriteKeyBlock), 7u);
  EXPECT_NE(model.memories().key_blocks, vkbd::Memories::Factory().key_blocks);
}

// Stands for the user's dialog: while it is open, the window's handlers run and edit.
class EditingPrompter final : public Prompter {
 public:
  std::function<void()> while_open;
  std::vector<std::string> messages;
  std::vector<QThread*> threads;

  void Message(std::string_view text, std::string_view) override {
    messages.emplace_back(text);
    threads.push_back(QThread::currentThread());
    if (while_open) while_open();
  }
  bool AskYesNo(std::string_view, bool) override { return false; }
  std::optional<std::string> OpenFile(const FileDialog&) override { return std::nullopt; }
  std::optional<std::string> SaveFile(const FileDialog&) override { return std::nullopt; }
  std::optional<uint32_t> ChooseColour(uint32_t) override { return std::nullopt; }
};

// Apply's worker asks the user while the window goes on: the handlers that run meanwhile take the
// working copy (the worker holds nothing of theirs), and what they change keeps Apply on.
TEST_F(MainWindowTest, ApplyAsksWhileTheWindowKeepsEditing) {
  const macros::MacroRecord macro =
      profiles::testing::SampleMacro(7, std::u16string(120, u'N'), 60, 1);
  const macros::MacroSizes sizes = macros::ComputeSizes(std::span(&macro, 1));
  const size_t room_without_names = (sizes.without_names + 127) / 128;
  ASSERT_LT(room_without_names * 128, sizes.with_names);
  struct Case {
    const char* name;
    size_t capacity_units;
    const char* message;
    ApplyOutcome outcome;
    size_t key_chunks;
  };
  const Case cases[] = {
      {"no room for the macros", 0, profiles::kMacroSpaceMessage, ApplyOutcome::kFailed, 0},
      {"no room for the names", room_without_names, profiles::kNamesDroppedMessage,
       ApplyOutcome::kApplied, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EditingPrompter editing;
    prompter_override = &editing;
    auto memories = vkbd::Memories::Factory();
    memories.device_block[link::kDeviceBlockMacroCapacity] = static_cast<uint8_t>(c.capacity_units);
    model.SetMemories(memories);
    Start(/*start_hidden=*/true);
    editing.while_open = [this] {
      {
        std::lock_guard lock(window->state().working.lock());
        profiles::SetAssignment(window->state().working, 0, 0x1F, 1, 0, 0);  // S: disabled
      }
      window->SetApplyEnabled(true);
    };
    {
      std::lock_guard lock(window->state().working.lock());
      window->state().working.macros() = {macro};
    }
    window->SetApplyEnabled(true);
    std::optional<int> outcome;
    QObject::connect(window.get(), &CTessaronDlg::applyFinished, [&](int o) { outcome = o; });
    loopback->ClearSent();
    window->Apply();
    ASSERT_TRUE(WaitFor([&] { return outcome.has_value(); }));
    EXPECT_EQ(*outcome, static_cast<int>(c.outcome));
    EXPECT_EQ(editing.messages, std::vector<std::string>{c.message});
    for (QThread* thread : editing.threads) EXPECT_EQ(thread, QThread::currentThread());
    EXPECT_EQ(SentWithCommand(link::kCmdWriteKeyBlock), c.key_chunks);
    EXPECT_TRUE(window->state().apply_enabled.load()) << "the edit made meanwhile is not written";
    {
      std::lock_guard lock(window->state().working.lock());
      EXPECT_EQ(profiles::GetEntry(window->state().working, 0, 0x1F).type, 1);
    }
    window->Shutdown();
    window.reset();
  }
}

TEST_F(MainWindowTest, ApplyWaitsOutAnotherDownload) {
  Start(/*start_hidden=*/true);
  bool restoring = true;
  window->SetApplyBlocker([&] { return restoring; });
  window->SetApplyEnabled(true);
  loopback->ClearSent();
  window->Apply();
  EXPECT_FALSE(window->ApplyRunning());
  EXPECT_TRUE(loopback->sent().empty());
  restoring = false;
  window->Apply();
  EXPECT_TRUE(window->ApplyRunning());
  ASSERT_TRUE(WaitFor([this] { return !window->ApplyRunning(); }));
}

TEST_F(MainWindowTest, ApplyWithTheDefaultProfileActiveDoesNothing) {
  Start(/*start_hidden=*/true);
  auto memories = model.memories();
  memories.device_block[10] = 3;
  model.SetMemories(memories);
  window->SetApplyEnabled(true);
  loopback->ClearSent();
  window->Apply();
  ASSERT_TRUE(WaitFor([this] { return !window->ApplyRunning(); }));
  EXPECT_TRUE(window->state().apply_enabled.load());
  EXPECT_EQ(SentWithCommand(link::kCmdWriteKeyBlock), 0u);
  EXPECT_EQ(SentWithCommand(link::kCmdWriteMacroArea), 0u);
}

// Unplugging shows a line in the window and disables Apply, whose tooltip says why; an edit made
// before stays and is written after the replug.
TEST_F(MainWindowTest, UnplugIsShownAndEditsWaitForTheKeyboard) {
  Start();
  auto* line = window->findChild<QLabel*>("keyboard_absent");
  ASSERT_NE(line, nullptr);
  EXPECT_FALSE(line->isVisibleTo(window.get()));
  {
    std::lock_guard lock(window->state().working.lock());
    profiles::SetAssignment(window->state().working, 0, 0x1E, keys::kEntryDisabled, 0, 0);
  }
  window->SetApplyEnabled(true);

  model.SetPlugged(false);
  ASSERT_TRUE(WaitFor([this] { return window->tray().shownIcon() == CTrayIcon::kIconNoKeyboard; }));
  Settle();
  EXPECT_TRUE(window->KeyboardAbsent());
  EXPECT_TRUE(line->isVisibleTo(window.get()));
  EXPECT_EQ(line->text(), "Unplugged.");
  EXPECT_FALSE(window->Button(CTessaronDlg::kIdApply)->isEnabled());
  EXPECT_EQ(window->Button(CTessaronDlg::kIdApply)->TooltipText(), "Unplugged.");
  window->Apply();
  EXPECT_FALSE(window->ApplyRunning());

  model.SetPlugged(true);
  ASSERT_TRUE(WaitFor([this] { return window->tray().shownIcon() == CTrayIcon::kIconKeyboard; }));
  Settle();
  EXPECT_FALSE(window->KeyboardAbsent());
  EXPECT_FALSE(line->isVisibleTo(window.get()));
  EXPECT_EQ(window->Button(CTessaronDlg::kIdApply)->TooltipText(), "Write it");
  ASSERT_TRUE(window->Button(CTessaronDlg::kIdApply)->isEnabled());
  {
    std::lock_guard lock(window->state().working.lock());
    EXPECT_EQ(profiles::GetEntry(window->state().working, 0, 0x1E).type, keys::kEntryDisabled);
  }
  window->Apply();
  ASSERT_TRUE(WaitFor([this] { return !window->ApplyRunning(); }));
  EXPECT_EQ(model.memories().key_blocks[3 * 19], 0);  // A's slot: no function
}

// The program's working file holds a macro on G1 and a text on F6, which the keyboard cannot
// store. At the next start they are still there, whether or not another computer changed other
// keys in the meantime; what the keyboard contradicts is taken from it.
TEST_F(MainWindowTest, StartKeepsWhatOnlyTheProgramHolds) {
  constexpr int kG1 = keys::kGKeyFirstEntry, kA = 0x1E, kF6 = 0x40, kB = 0x30;
  for (const bool contradicted : {false, true}) {
    model.SetMemories(vkbd::Memories::Factory());
    const std::filesystem::path documents = root / "docs";
    ASSERT_TRUE(profiles::EnsureProfileFolder(documents));
    profiles::ProfileData saved;
    macros::MacroRecord macro{};
    macros::SetName(macro, u"Greeting");
    macro.id = 7;
    macro.cycles = 1;
    macro.action_count = 2;
    macro.actions[0] = {10, kA, macros::kPress};
    macro.actions[1] = {0, kA, macros::kRelease};
    saved.macros() = {macro};
    profiles::SetAssignment(saved, 0, kG1, keys::kEntryMacro, 1, 7);
    profiles::SetAssignment(saved, 0, kF6, keys::kEntryText, 0, 0);
    saved.SetSlotText(kF6, u"hello");
    profiles::SetAssignment(saved, 0, kA, keys::kEntryDisabled, 0, 0);
    ASSERT_EQ(profiles::WriteProfileFile(saved, profiles::WorkingFilePath(documents)), Reason::kOk);
    {
      // What the program last applied, or another computer's change of A on top of it.
      testing::LoopbackTransport direct(model);
      link::Link link(direct, clock);
      link::CommandSet commands(link);
      keys::EnglishTextSource texts;
      profiles::ProfileData keyboard, download;
      keyboard.AssignContent(saved);
      if (contradicted) profiles::SetAssignment(keyboard, 0, kA, keys::kEntrySingleKey, 0, kB);
      ASSERT_EQ(profiles::PrepareAndDownload(
                    {commands, keys::BuiltInDefaultKeyMap(), 255 * 128, prompter, texts}, keyboard,
                    download, true)
                    .status,
                Reason::kOk);
    }
    Start(/*start_hidden=*/true);
    {
      profiles::ProfileData& working = window->state().working;
      std::lock_guard lock(working.lock());
      EXPECT_EQ(profiles::GetEntry(working, 0, kG1).type, keys::kEntryMacro) << contradicted;
      ASSERT_EQ(working.macros().size(), 1u) << contradicted;
      EXPECT_EQ(macros::Name(working.macros()[0]), u"Greeting") << contradicted;
      EXPECT_EQ(profiles::GetEntry(working, 0, kG1).value, working.macros()[0].id) << contradicted;
      EXPECT_EQ(profiles::GetEntry(working, 0, kF6).type, keys::kEntryText) << contradicted;
      EXPECT_EQ(working.slot(kF6).text, u"hello") << contradicted;
      EXPECT_EQ(profiles::GetEntry(working, 0, kA).type,
                contradicted ? keys::kEntrySingleKey : keys::kEntryDisabled)
          << contradicted;
    }
    window->Shutdown();
    window.reset();
  }
}

}  // namespace
}  // namespace tessaron::app

namespace tessaron::app {
namespace {

// A panel started after the program takes the window; one that leaves gives it back.
TEST_F(MainWindowTest, WindowFollowsATrayThatComesAndGoes) {
  for (bool minimising : {false, true}) {
    SCOPED_TRACE(minimising ? "window system minimises" : "no minimised state");
    minimises = minimising;
    CTrayIcon::SetTrayAvailableForTesting(false);
    Start(/*start_hidden=*/true);
    EXPECT_FALSE(window->tray().shown());
    EXPECT_TRUE(window->Parked());
    EXPECT_TRUE(window->isVisible());  // never hidden where nothing could bring it back
    EXPECT_EQ(window->isMinimized(), minimising);

    CTrayIcon::SetTrayAvailableForTesting(true);
    window->tray().OnHostsChanged();
    EXPECT_TRUE(window->tray().shown());
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(window->Parked());

    CTrayIcon::SetTrayAvailableForTesting(false);
    window->tray().OnHostsChanged();
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->Parked());
    window->Shutdown();
    window.reset();
  }
}

// Minimise does what the user can see and undo, or nothing it would have to pretend.
TEST_F(MainWindowTest, MinimiseWhereTheWindowSystemCanElseToTheTray) {
  struct Case {
    bool tray, minimising;
    bool visible, minimized, button_enabled;
  };
  for (const Case& c :
       {Case{true, true, true, true, true}, Case{true, false, false, false, true},
        Case{false, true, true, true, true}, Case{false, false, true, false, false}}) {
    SCOPED_TRACE(::testing::Message() << "tray " << c.tray << ", minimising " << c.minimising);
    minimises = c.minimising;
    CTrayIcon::SetTrayAvailableForTesting(c.tray);
    Start();
    window->HandleInstanceRequest(kOpen, kOpenTag);
    ASSERT_TRUE(window->isVisible());
    ASSERT_FALSE(window->isMinimized());
    window->SendCommand(CTessaronDlg::kIdMinimize);
    QCoreApplication::processEvents();
    EXPECT_EQ(window->isVisible(), c.visible);
    EXPECT_EQ(window->isMinimized(), c.minimized);
    EXPECT_EQ(window->Button(CTessaronDlg::kIdMinimize)->isEnabled(), c.button_enabled);
    window->Shutdown();
    window.reset();
  }
}

}  // namespace
}  // namespace tessaron::app
