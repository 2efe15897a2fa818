// The longest stall of the program's UI thread in each moment a user meets, against the virtual
// keyboard daemon. The real program runs in this process (its application object, window and
// parts); a 2 ms timer on its UI thread measures how late each tick comes, which is how long the
// thread was kept from its event loop. A driver on the same thread acts as the user (window
// commands, answers to file dialogs and questions) and as a person at the keyboard
// (tessaron-vkbd press ...). Prints one JSON object on standard output.
//   stall-probe TESSARON_VKBD BACKUP_FILE
// The environment chooses the daemon (TESSARON_TRANSPORT=virtual, TESSARON_VKBD_SOCKET).
#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QMessageBox>
#include <QProcess>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "app/widgets/application.h"
#include "app/widgets/main_window.h"

namespace {

using tessaron::app::CTessaronDlg;

QString g_vkbd;
QString g_backup;
QElapsedTimer g_clock;
qint64 g_startup_ms = -1;  // process start to the first tick

// How late the ticks of a 2 ms timer come: the longest wait is the longest stall.
class StallMeter : public QObject {
 public:
  StallMeter() {
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(2);
    connect(&m_timer, &QTimer::timeout, this, [this] {
      const qint64 now = g_clock.nsecsElapsed();
      if (m_last >= 0) m_longest = std::max(m_longest, now - m_last);
      m_last = now;
    });
    m_timer.start();
  }
  void Reset() {
    m_longest = 0;
    m_last = g_clock.nsecsElapsed();
  }
  double LongestMs() const { return m_longest / 1e6; }

 private:
  QTimer m_timer;
  qint64 m_last = -1;
  qint64 m_longest = 0;
};

CTessaronDlg* Window() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (auto* window = qobject_cast<CTessaronDlg*>(widget)) return window;
  }
  return nullptr;
}

void Press(const QStringList& args) { QProcess::execute(g_vkbd, args); }

// Answers what the program asks: the backup file in file dialogs, Yes or OK in message boxes.
void AnswerDialogs() {
  QWidget* modal = QApplication::activeModalWidget();
  if (auto* files = qobject_cast<QFileDialog*>(modal)) {
    files->selectFile(g_backup);
    QMetaObject::invokeMethod(files, "accept");
  } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
    if (QAbstractButton* yes = box->button(QMessageBox::Yes)) {
      yes->click();
    } else {
      box->accept();
    }
  }
}

struct Moment {
  const char* name;
  std::function<void(CTessaronDlg&)> act;
  int settle_ms;
};

void Run() {
  auto* meter = new StallMeter;
  auto* answers = new QTimer;
  QObject::connect(answers, &QTimer::timeout, &AnswerDialogs);
  answers->start(20);
  auto moments = std::make_shared<std::vector<Moment>>(std::vector<Moment>{
      {"start", [](CTessaronDlg&) {}, 8000},
      {"unplug/plug",
       [](CTessaronDlg&) {
         Press({"unplug"});
         QTimer::singleShot(1500, [] { Press({"plug"}); });
       },
       9000},
      {"profile from window", [](CTessaronDlg& w) { w.PostCommand(1136); }, 4000},
      {"profile key",
       [](CTessaronDlg&) {
         Press({"press", "profile", "0"});
       },
       4000},
      {"bank key",
       [](CTessaronDlg&) {
         Press({"press", "bank"});
       },
       3000},
      {"lighting key",
       [](CTessaronDlg&) {
         Press({"press", "lighting"});
       },
       3000},
      {"Apply",
       [](CTessaronDlg& w) {
         w.SetApplyEnabled(true);
         w.PostCommand(CTessaronDlg::kIdApply);
       },
       8000},
      {"Backup", [](CTessaronDlg& w) { w.PostCommand(CTessaronDlg::kCmdBackup); }, 3000},
      {"Restore", [](CTessaronDlg& w) { w.PostCommand(CTessaronDlg::kCmdRestore); }, 12000},
      {"Reset", [](CTessaronDlg& w) { w.PostCommand(1138); }, 8000},
  });
  auto results = std::make_shared<std::vector<std::pair<std::string, double>>>();
  auto step = std::make_shared<std::function<void(size_t)>>();
  *step = [=](size_t i) {
    if (i > 0) results->emplace_back(moments->at(i - 1).name, meter->LongestMs());
    CTessaronDlg* window = Window();
    if (i == moments->size() || window == nullptr) {
      std::printf("{\"startup_ms\": %lld, \"stalls_ms\": {", static_cast<long long>(g_startup_ms));
      for (size_t k = 0; k < results->size(); ++k) {
        std::printf("%s\"%s\": %.1f", k == 0 ? "" : ", ", results->at(k).first.c_str(),
                    results->at(k).second);
      }
      std::printf("}, \"complete\": %s}\n", window != nullptr ? "true" : "false");
      std::fflush(stdout);
      if (window != nullptr) window->PostCommand(CTessaronDlg::kCmdExit);
      return;
    }
    meter->Reset();
    moments->at(i).act(*window);
    QTimer::singleShot(moments->at(i).settle_ms, [step, i] { (*step)(i + 1); });
  };
  // The start's moment begins at the first turn of the event loop.
  QTimer::singleShot(0, [step] {
    g_startup_ms = g_clock.elapsed();
    (*step)(0);
  });
}

void Install() { QTimer::singleShot(0, &Run); }
Q_COREAPP_STARTUP_FUNCTION(Install)

}  // namespace

int main(int argc, char** argv) {
  g_clock.start();
  if (argc < 3) {
    std::fprintf(stderr, "usage: stall-probe TESSARON_VKBD BACKUP_FILE\n");
    return 2;
  }
  g_vkbd = QString::fromLocal8Bit(argv[1]);
  g_backup = QString::fromLocal8Bit(argv[2]);
  char* program_argv[] = {argv[0], nullptr};
  return tessaron::app::CTessaronApp().Run(1, program_argv);
}
