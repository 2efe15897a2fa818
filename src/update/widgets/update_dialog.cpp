#include "update/widgets/update_dialog.h"

#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QProcess>

#include <memory>
#include <system_error>

#include "profiles/profile_file.h"
#include "ui/widgets/skin_place.h"

namespace tessaron::update {
namespace {

QString PathText(const std::filesystem::path& path) {
  return QString::fromStdString(path.string());
}

}  // namespace

namespace {

const QString kUpdaterKey = QStringLiteral("UPDATE/Updater");

}  // namespace

std::string QtUpdaterSetting::Read() const {
  return m_store.Read(kUpdaterKey).toString().toStdString();
}

bool QtUpdaterSetting::Write(const std::string& path) {
  return m_store.Write(kUpdaterKey, QString::fromStdString(path));
}

bool StartDetached(const std::filesystem::path& program) {
  // No shell and no arguments: the path is run as the program it names and nothing else.
  return QProcess::startDetached(PathText(program), {});
}

bool IsStartableProgram(const std::filesystem::path& path) {
  std::error_code error;
  if (path.empty() || !std::filesystem::is_regular_file(path, error)) return false;
  return QFileInfo(PathText(path)).isExecutable();
}

CTessaron_DlgUpdate::CTessaron_DlgUpdate(QWidget* owner, std::filesystem::path program_dir,
                                         profiles::ProfileData& working, link::CommandSet& commands,
                                         Prompter& prompter, const TextSource& texts,
                                         UpdaterSetting& setting, ProgramStarter starter)
    : ui::CBaseDialog(kUpdateDialogTemplate, owner, program_dir / "Skins" / "UpdateDlg.ini"),
      m_program_dir(std::move(program_dir)),
      m_working(working),
      m_commands(commands),
      m_prompter(prompter),
      m_texts(texts),
      m_setting(setting),
      m_starter(std::move(starter)) {
  BindCommand(kIdUpdateBackup, this, &CTessaron_DlgUpdate::BackUp);
  BindCommand(kIdUpdateOpen, this, &CTessaron_DlgUpdate::ChooseUpdater);
  BindCommand(kIdUpdateStart, this, &CTessaron_DlgUpdate::Update);
  BindCommand(kIdUpdateCancel, this, &CTessaron_DlgUpdate::OnCancel);
}

void CTessaron_DlgUpdate::OnInitDialog() {
  ui::CBaseDialog::OnInitDialog();
  if (!m_pictures_checked) {
    // The dialog cannot be shown without its button pictures.
    for (const char* name : {"update_normal.jpg", "update_over.jpg"}) {
      if (ui::LoadSkinImage(SkinFolder() / name).isNull()) ui::EndProcessSilently();
    }
    m_pictures_checked = true;
  }
  const ui::ButtonFaces faces = Faces("update_normal.jpg", "update_over.jpg", "update_over.jpg",
                                      "update_normal.jpg", "update_normal.jpg");
  PlaceImageButton(kIdUpdateOpen, "CONTROL_OPENButton", faces);
  PlaceImageButton(kIdUpdateStart, "CONTROL_UPButton", faces);
  PlaceImageButton(kIdUpdateBackup, "CONTROL_BACKUPButton", faces);
  PlaceImageButton(kIdUpdateCancel, "CONTROL_CUPButton", faces);
  if (m_text == nullptr) {
    m_text = new QLabel(this);
    m_text->setWordWrap(true);
    RegisterControl(kIdUpdateText, m_text);
    m_path_box = new QComboBox(this);
    RegisterControl(kIdUpdatePath, m_path_box);
  }
  PlaceControl(kIdUpdateText, "CONTROL_UPStatic");
  PlaceControl(kIdUpdatePath, "CONTROL_UPCombox");
  // Read at every opening: the setting is what the keyboard will be handed to.
  ShowUpdaterPath(m_setting.Read());
}

void CTessaron_DlgUpdate::OnCancel() {
  // The updater stays named: it is a setting, not a choice for one attempt.
  ui::CBaseDialog::OnCancel();
}

QString CTessaron_DlgUpdate::Explanation() const {
  if (m_updater.empty()) return QString::fromStdString(m_texts.Text(kNoUpdaterSetId));
  return QString::fromStdString(m_texts.Text(kHandedToId) + "\n" + m_updater.string());
}

void CTessaron_DlgUpdate::ShowUpdaterPath(std::filesystem::path path) {
  m_updater = std::move(path);
  if (m_path_box == nullptr) return;
  m_path_box->clear();
  if (!m_updater.empty()) m_path_box->addItem(PathText(m_updater));
  m_text->setText(Explanation());
  update();
}

void CTessaron_DlgUpdate::Say(const char* id) { m_prompter.Message(m_texts.Text(id)); }

void CTessaron_DlgUpdate::BackUp() {
  const Prompter::FileDialog dialog{"", "*.fwc", "fwc", "(*.fwc)|*.fwc|(*.*)|*.*||"};
  const auto path = m_prompter.SaveFile(dialog);
  if (!path) return;
  const bool written = profiles::Backup(m_working, *path).ok();
  Say(written ? kBackupDoneId : kBackupFailedId);
}

void CTessaron_DlgUpdate::ChooseUpdater() {
#ifdef _WIN32
  const Prompter::FileDialog dialog{PackageFolder().string(), "*.exe", "exe",
                                    "MyType Files (*.exe)|*.exe||"};
#else
  // Programs carry no extension here.
  const Prompter::FileDialog dialog{PackageFolder().string(), "*", "", "MyType Files (*)|*||"};
#endif
  const auto path = m_prompter.OpenFile(dialog);
  // Cancelling the file dialog keeps the updater that was set.
  if (!path) return;
  m_setting.Write(*path);
  ShowUpdaterPath(*path);
}

void CTessaron_DlgUpdate::Update() {
  // Nothing reaches the keyboard until the updater runs: from its boot loader, only the updater
  // can bring it back.
  if (!IsStartableProgram(m_updater)) {
    Say(kNoUpdaterId);
    return;
  }
  if (!m_starter(m_updater)) {
    Say(kNotStartedId);
    return;
  }
  // The request runs on the keyboard worker; the button waits for its answer.
  QWidget* start = Control(kIdUpdateStart);
  if (start != nullptr) start->setEnabled(false);
  auto entered = std::make_shared<bool>(false);
  auto job = [entered, &commands = m_commands] { *entered = commands.EnterBootMode().ok(); };
  auto then = [self = QPointer<CTessaron_DlgUpdate>(this), entered] {
    if (self == nullptr) return;
    if (QWidget* button = self->Control(kIdUpdateStart)) button->setEnabled(true);
    if (!*entered) {
      // The updater finds no keyboard in its boot loader and ends; the keyboard works on as it is.
      self->Say(kNoBootModeId);
      return;
    }
    self->OnCancel();
  };
  if (m_runner) {
    m_runner(std::move(job), std::move(then));
  } else {
    job();
    then();
  }
}

void UpdatePart::Build() {
  m_window.BindCommand(kIdFirmwareUpdate, [this] { Open(); });
}

void UpdatePart::Open() {
  if (m_dialog == nullptr) {
    m_dialog = new CTessaron_DlgUpdate(&m_window, m_program_dir, m_working, m_commands, m_prompter,
                                       m_texts, m_setting);
    m_dialog->SetKeyboardRunner(m_runner);
  }
  // Names the window in task switchers and for screen readers, in the language of the moment.
  m_dialog->setWindowTitle(QString::fromStdString(m_texts.Text("IDS_UPDATE_TITLE")));
  // Window-modal without a nested event loop.
  m_dialog->open();
}

void UpdatePart::OnKeyboardRemoved() {
  if (m_dialog != nullptr && m_dialog->isVisible()) m_dialog->done(QDialog::Rejected);
}

}  // namespace tessaron::update
