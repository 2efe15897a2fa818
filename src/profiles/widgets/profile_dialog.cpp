#include "profiles/widgets/profile_dialog.h"

#include <QHeaderView>
#include <QTableWidget>

#include <algorithm>

#include "profiles/profile_file.h"
#include "profiles/widgets/profiles_part.h"

namespace tessaron::profiles {
namespace {

constexpr int kColumnActive = 0;
constexpr int kColumnName = 1;
constexpr int kColumnFolder = 2;
// The keyboard knows profiles 0..2 and the default mode 3.
constexpr int kDefaultMode = 3;

}  // namespace

CTessaron_DlgProfile::CTessaron_DlgProfile(ProfilesPart& part, QWidget* owner)
    : ui::CBaseDialog(kProfileDialogTemplate, owner,
                      part.context().program_dir / "Skins" / "Profile.ini"),
      m_part(part) {
  BindCommand(kIdProfileLoad, this, &CTessaron_DlgProfile::Load);
  BindCommand(kIdProfileDelete, this, &CTessaron_DlgProfile::DeleteSelected);
  BindCommand(kIdProfileApply, this, &CTessaron_DlgProfile::Apply);
}

void CTessaron_DlgProfile::OnInitDialog() {
  ui::CBaseDialog::OnInitDialog();
  const ui::ButtonFaces faces = Faces("Profile_normal.jpg", "Profile_over.jpg", "Profile_down.jpg",
                                      "Profile_down.jpg", "Profile_normal.jpg");
  PlaceImageButton(ui::kIdOk, "CONTROL_OK", faces);
  PlaceImageButton(ui::kIdCancel, "CONTROL_CANCEL", faces);
  PlaceImageButton(kIdProfileApply, "CONTROL2_APPLY", faces);
  // No "New" button: the default configuration file it wrote was never used by anything.
  PlaceImageButton(kIdProfileLoad, "FUNC_LOAD", faces);
  PlaceImageButton(kIdProfileDelete, "FUNC_DELETE", faces);

  if (m_list == nullptr) {
    m_list = new QTableWidget(0, 3, this);
    m_list->setColumnWidth(kColumnActive, 60);
    m_list->setColumnWidth(kColumnName, 120);
    m_list->setColumnWidth(kColumnFolder, 230);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setShowGrid(true);
    m_list->verticalHeader()->hide();
    connect(m_list, &QTableWidget::cellChanged, this,
            [this](int row, int column) { OnItemChanged(row, column); });
    RegisterControl(kIdProfileList, m_list);
  }
  PlaceControl(kIdProfileList, "PROGRAM_LIST");
  Relabel();

  // The rows always come from the working file, never from the stored list.
  m_filling = true;
  m_list->setRowCount(0);
  m_filling = false;
  const int active = m_part.context().presence.active_profile.load();
  for (int i = 0; i < kProfileCount; ++i) {
    AppendRow({m_part.ProfileName(i), m_part.ProfileFolderText()}, i == active);
  }
  SetUnapplied(false);
}

void CTessaron_DlgProfile::Relabel() {
  const TextSource& texts = m_part.context().texts;
  auto text = [&texts](const char* id) { return QString::fromStdString(texts.Text(id)); };
  setWindowTitle(text("IDS_KEYBOARD_FUNC_PROFILE"));
  if (m_list != nullptr) {
    m_list->setHorizontalHeaderLabels({text("IDS_PROFILE_COLUMN_ACTIVE"),
                                       text("IDS_PROFILE_COLUMN_NAME"),
                                       text("IDS_PROFILE_COLUMN_FOLDER")});
  }
}

void CTessaron_DlgProfile::OnOK() {
  Apply();
  ui::CBaseDialog::OnOK();
}

void CTessaron_DlgProfile::OnCancel() {
  // The list's changes are not dropped without a word. (Shutdown and an unplugged keyboard close
  // the dialog directly.)
  if (m_unapplied &&
      m_part.context().prompter.AskYesNo(m_part.context().texts.Text(kListUnappliedPromptId))) {
    Apply();
  }
  ui::CBaseDialog::OnCancel();
}

std::vector<CTessaron_DlgProfile::Row> CTessaron_DlgProfile::Rows() const {
  std::vector<Row> rows;
  if (m_list == nullptr) return rows;
  for (int i = 0; i < m_list->rowCount(); ++i) {
    rows.push_back({m_list->item(i, kColumnName)->text().toStdString(),
                    m_list->item(i, kColumnFolder)->text().toStdString()});
  }
  return rows;
}

int CTessaron_DlgProfile::TickedRow() const {
  if (m_list == nullptr) return -1;
  for (int i = 0; i < m_list->rowCount(); ++i) {
    if (m_list->item(i, kColumnActive)->checkState() == Qt::Checked) return i;
  }
  return -1;
}

void CTessaron_DlgProfile::TickRow(int row) {
  if (m_list == nullptr) return;
  m_filling = true;
  for (int i = 0; i < m_list->rowCount(); ++i) {
    m_list->item(i, kColumnActive)->setCheckState(i == row ? Qt::Checked : Qt::Unchecked);
  }
  m_filling = false;
}

void CTessaron_DlgProfile::SetUnapplied(bool unapplied) {
  m_unapplied = unapplied;
  if (auto* apply = Button(kIdProfileApply)) {
    apply->setEnabled(unapplied && !text::ReadSkinRect(Layout(), "CONTROL2_APPLY").SwitchedOff());
  }
}

void CTessaron_DlgProfile::AppendRow(const Row& row, bool ticked) {
  m_filling = true;
  const int index = m_list->rowCount();
  m_list->insertRow(index);
  auto* tick = new QTableWidgetItem();
  tick->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
  tick->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
  m_list->setItem(index, kColumnActive, tick);
  m_list->setItem(index, kColumnName, new QTableWidgetItem(QString::fromStdString(row.name)));
  m_list->setItem(index, kColumnFolder, new QTableWidgetItem(QString::fromStdString(row.folder)));
  m_filling = false;
}

void CTessaron_DlgProfile::AddRow(const std::filesystem::path& file) {
  AppendRow({file.stem().string(), (file.parent_path() / "").string()}, false);
  SetUnapplied(true);
}

void CTessaron_DlgProfile::OnItemChanged(int row, int column) {
  if (m_filling || column != kColumnActive) return;
  // One tick at most: ticking a row clears the others.
  if (m_list->item(row, kColumnActive)->checkState() == Qt::Checked) TickRow(row);
  SetUnapplied(true);
}

void CTessaron_DlgProfile::Load() {
  ProfilesPartContext& ctx = m_part.context();
  const Prompter::FileDialog dialog{ProfileFolder(ctx.documents).string(), "*.fwc", "fwc",
                                    kProfileFileFilter};
  const auto path = ctx.prompter.OpenFile(dialog);
  if (!path) return;
  AddRow(*path);
}

void CTessaron_DlgProfile::DeleteSelected() {
  const int row = m_list->currentRow();
  if (row < 0) return;
  m_filling = true;
  m_list->removeRow(row);
  m_filling = false;
  SetUnapplied(true);
}

void CTessaron_DlgProfile::Apply() {
  ProfilesPartContext& ctx = m_part.context();
  // Apply reloads the working copy from the keyboard: the window's unapplied edits would go.
  if (ctx.apply_enabled && ctx.apply_enabled() &&
      ctx.prompter.AskYesNo(ctx.texts.Text(kProfileSelectPromptId)) && ctx.run_apply) {
    ctx.run_apply();
  }
  const std::vector<Row> rows = Rows();
  for (size_t i = 0; i < rows.size(); ++i) {
    ctx.settings.WriteString(ProfileValueName(static_cast<int>(i) + 1),
                             rows[i].folder + rows[i].name + ".fwc");
  }
  ctx.settings.WriteString(ProfileValueName(0), std::to_string(rows.size()));
  // Rows past the fourth have no profile of their own; like the fourth they mean the default mode.
  if (const int ticked = TickedRow(); ticked >= 0)
    m_part.SetProfile(std::min(ticked, kDefaultMode));
  m_part.LoadConfiguration(false);
  m_part.RebuildProfileMenu();
  m_part.ShowActiveProfile();
  SetUnapplied(false);
}

}  // namespace tessaron::profiles
