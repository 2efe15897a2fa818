#include "app/widgets/application.h"

#include <QApplication>
#include <QDesktopServices>
#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

#include <filesystem>

#include "app/command_line.h"
#include "app/paths.h"
#include "app/widgets/main_window.h"
#include "app/widgets/single_instance.h"
#include "link/hidserv_transport.h"
#include "ui/widgets/qt_language.h"

namespace tessaron::app {

namespace {

std::filesystem::path RuntimeFolder() {
  QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (dir.isEmpty()) dir = QStandardPaths::writableLocation(QStandardPaths::TempLocation);
  return dir.toStdString();
}

}  // namespace

int CTessaronApp::Run(int argc, char** argv) {
  QCoreApplication::setOrganizationName(QStringLiteral("Tessaron_Halvane"));
  QCoreApplication::setApplicationName(QStringLiteral("tessaron"));
  QApplication application(argc, argv);
  application.setQuitOnLastWindowClosed(false);

  const std::filesystem::path documents =
      QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation).toStdString();
  const ProgramPaths paths = ProgramPaths::FromExecutable(
      QCoreApplication::applicationFilePath().toStdString(), documents);

  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  const CommandLine command_line = CommandLine::Parse(args);

  SingleInstance instance(QString::fromStdString(RuntimeFolder().string()));
  if (command_line.kill) {
    instance.Deliver(SingleInstance::kKillMessage, SingleInstance::kKillTag);
    return 0;
  }
  if (!instance.Acquire()) {
    instance.Deliver(SingleInstance::kOpenMessage, SingleInstance::kOpenTag);
    return 0;
  }

  // The companion is optional; the program never talks to it.
  if (QFileInfo(QString::fromStdString(paths.companion.string())).isExecutable()) {
    QProcess::startDetached(QString::fromStdString(paths.companion.string()), {});
  }

  ui::QtProgramKey program_key;
  ui::QtSystemLanguage system_language;
  ui::Language language(paths.program_dir, program_key, system_language);

  link::HidServTransport* hidserv = nullptr;
  MainWindowEnvironment environment;
  environment.paths = paths;
  environment.documents = documents;
  environment.language = &language;
  environment.start_hidden = command_line.start_hidden;
  environment.bind_transport = [&hidserv](link::LinkState& state) -> std::unique_ptr<link::Transport> {
    auto transport = link::HidServTransport::BindOrExit(state);
    hidserv = transport.get();
    return transport;
  };
  environment.register_channels = [&hidserv](link::Transport&) { hidserv->RegisterChannels(); };
  environment.denied_devices = [&hidserv] { return hidserv != nullptr ? hidserv->DeniedDeviceCount() : -1; };
  environment.help = [help = paths.help_dir / "index.html"] {
    QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(help.string())));
  };
  environment.release_instance = [&instance] { instance.Release(); };

  CTessaronDlg window(std::move(environment));
  QObject::connect(&instance, &SingleInstance::requestReceived, &window,
                   [&window](quint16 message, quint32 wparam) { window.SendRequest(message, wparam, 0); });
  window.Initialise();
  if (!window.ShutDown()) {
    QEventLoop run;
    QObject::connect(&window, &QDialog::finished, &run, &QEventLoop::quit);
    run.exec();
  }
  return 0;
}

}  // namespace tessaron::app
