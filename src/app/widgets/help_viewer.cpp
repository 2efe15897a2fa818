#include "app/widgets/help_viewer.h"

#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

namespace tessaron::app {

QDialog* ShowGuide(QWidget* parent, const std::filesystem::path& index, const QString& title,
                   const QString& location_text) {
  static QPointer<QDialog> shown;
  const QString file = QString::fromStdString(index.string());
  if (!shown) {
    auto* dialog = new QDialog(parent);
    dialog->setObjectName(QStringLiteral("guide"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(dialog);
    auto* where = new QLabel(dialog);
    where->setObjectName(QStringLiteral("guide_location"));
    where->setTextInteractionFlags(Qt::TextSelectableByMouse);
    where->setWordWrap(true);
    auto* browser = new QTextBrowser(dialog);
    browser->setObjectName(QStringLiteral("guide_text"));
    browser->setOpenExternalLinks(true);
    layout->addWidget(where);
    layout->addWidget(browser, 1);
    dialog->resize(900, 700);
    shown = dialog;
  }
  shown->setWindowTitle(title);
  shown->findChild<QLabel*>(QStringLiteral("guide_location"))
      ->setText(location_text + QLatin1Char(' ') + file);
  auto* browser = shown->findChild<QTextBrowser*>(QStringLiteral("guide_text"));
  browser->setSearchPaths({QString::fromStdString(index.parent_path().string())});
  browser->setSource(QUrl::fromLocalFile(file));
  shown->show();
  shown->raise();
  shown->activateWindow();
  return shown;
}

}  // namespace tessaron::app
