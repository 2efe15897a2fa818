#include "ui/widgets/qt_prompter.h"

#include <QApplication>
#include <QColorDialog>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QScreen>
#include <QShowEvent>

#include <algorithm>

#include "ui/widgets/png_button.h"

namespace tessaron::ui {

namespace {
QString FromUtf8(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}
// Centred on the window it belongs to once it has its final size. Qt's own placement guesses a
// title bar the skinned window does not have, and lands the box off-centre.
template <class Dialog>
class Centred final : public Dialog {
 public:
  using Dialog::Dialog;

 protected:
  void showEvent(QShowEvent* event) override {
    Dialog::showEvent(event);
    if (!event->spontaneous()) CentreOnOwner(*this);
  }
};

}  // namespace

void CentreOnOwner(QWidget& dialog) {
  const QWidget* owner = dialog.parentWidget();
  if (owner == nullptr || !owner->isVisible()) return;
  owner = owner->window();
  QRect placed(QPoint(), dialog.frameGeometry().size());
  placed.moveCenter(owner->geometry().center());
  // Whole on the owner's screen, even when the owner is partly off it.
  if (const QScreen* screen = owner->screen()) {
    const QRect room = screen->availableGeometry();
    placed.moveLeft(std::clamp(placed.left(), room.left(),
                               std::max(room.left(), room.right() - placed.width() + 1)));
    placed.moveTop(std::clamp(placed.top(), room.top(),
                              std::max(room.top(), room.bottom() - placed.height() + 1)));
  }
  dialog.move(placed.topLeft());
}

QStringList QtFileFilters(std::string_view filter) {
  const QStringList parts = FromUtf8(filter).split(QLatin1Char('|'));
  QStringList filters;
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    const QString description = parts[i].trimmed();
    QString patterns = parts[i + 1].trimmed();
    if (description.isEmpty() && patterns.isEmpty()) break;  // the closing "||"
    patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
    patterns = patterns.simplified();
    if (description.endsWith(QLatin1Char(')')) && description.contains(QLatin1Char('('))) {
      filters << description;
    } else if (description.isEmpty()) {
      filters << QStringLiteral("(%1)").arg(patterns);
    } else {
      filters << QStringLiteral("%1 (%2)").arg(description, patterns);
    }
  }
  return filters;
}

QWidget* QtPrompter::Owner() const {
  for (QWidget* candidate : {QApplication::activeModalWidget(), QApplication::activeWindow(),
                             static_cast<QWidget*>(m_parent.data())}) {
    if (candidate != nullptr && candidate->isVisible() && !candidate->isMinimized() &&
        candidate->windowType() != Qt::Popup) {
      return candidate->window();
    }
  }
  return nullptr;
}

QString QtPrompter::Title() const {
  return m_parent != nullptr ? m_parent->windowTitle() : QString();
}

void QtPrompter::Message(std::string_view text, std::string_view caption) {
  Centred<QMessageBox> box(QMessageBox::NoIcon, caption.empty() ? Title() : FromUtf8(caption),
                           FromUtf8(text), QMessageBox::Ok, Owner());
  box.exec();
}

bool QtPrompter::AskYesNo(std::string_view text, bool default_no) {
  Centred<QMessageBox> box(QMessageBox::Question, Title(), FromUtf8(text),
                           QMessageBox::Yes | QMessageBox::No, Owner());
  box.setDefaultButton(default_no ? QMessageBox::No : QMessageBox::Yes);
  return box.exec() == QMessageBox::Yes;
}

std::optional<std::string> QtPrompter::RunFileDialog(const FileDialog& dialog, bool save) {
  Centred<QFileDialog> box(Owner());
  box.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  box.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  if (!dialog.initial_dir.empty()) box.setDirectory(FromUtf8(dialog.initial_dir));
  const QStringList filters = QtFileFilters(dialog.filter);
  if (!filters.isEmpty()) box.setNameFilters(filters);
  if (!dialog.default_ext.empty()) box.setDefaultSuffix(FromUtf8(dialog.default_ext));
  // A name like "*.fwc" only names the filter; a leading separator is not a folder of its own.
  QString name = FromUtf8(dialog.initial_name);
  while (name.startsWith(QLatin1Char('\\')) || name.startsWith(QLatin1Char('/'))) name.remove(0, 1);
  if (!name.isEmpty() && !name.contains(QLatin1Char('*')) && !name.contains(QLatin1Char('?'))) {
    box.selectFile(name);
  }
  if (box.exec() != QDialog::Accepted || box.selectedFiles().isEmpty()) return std::nullopt;
  return QDir::toNativeSeparators(box.selectedFiles().constFirst()).toStdString();
}

std::optional<std::string> QtPrompter::OpenFile(const FileDialog& dialog) {
  return RunFileDialog(dialog, false);
}

std::optional<std::string> QtPrompter::SaveFile(const FileDialog& dialog) {
  return RunFileDialog(dialog, true);
}

std::optional<uint32_t> QtPrompter::ChooseColour(uint32_t initial) {
  Centred<QColorDialog> box(ColourFromBgr(initial), Owner());
  if (box.exec() != QDialog::Accepted || !box.selectedColor().isValid()) return std::nullopt;
  return BgrFromColour(box.selectedColor());
}

}  // namespace tessaron::ui
