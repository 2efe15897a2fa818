#include "keys/widgets/key_picker_dialog.h"

#include <QColor>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <map>

#include "keys/key_tables.h"
#include "keys/widgets/desktop_layout.h"
#include "ui/widgets/qt_prompter.h"

namespace tessaron::keys {

namespace {

constexpr int kKeyRole = Qt::UserRole;
constexpr int kEnglishRole = Qt::UserRole + 1;

QString Q(const std::string& text) { return QString::fromStdString(text); }

uint16_t KeyOf(const QTreeWidgetItem* item) {
  return item == nullptr ? 0 : static_cast<uint16_t>(item->data(0, kKeyRole).toUInt());
}

}  // namespace

KeyPickerDialog::KeyPickerDialog(const TextSource& texts, PickerUse use, QWidget* parent)
    : QDialog(parent) {
  setObjectName(QStringLiteral("key_picker"));
  setWindowTitle(Q(texts.Text("IDS_KEY_PICKER_TITLE")));
  setStyleSheet(
      QStringLiteral("QDialog { background: #1B1F27; }"
                     "QLineEdit { color: #F0F2F6; background: #14171D; border: 1px solid #3A404C;"
                     " border-radius: 4px; padding: 5px 8px; }"
                     "QLineEdit:focus { border-color: #2FB5A5; }"
                     "QTreeWidget { color: #F0F2F6; background: #14171D; border: 1px solid #3A404C;"
                     " border-radius: 4px; padding: 4px; outline: 0; show-decoration-selected: 1; }"
                     "QTreeWidget::item { min-height: 24px; }"
                     "QTreeWidget::item:hover { background: #232833; }"
                     "QTreeWidget::item:selected { background: #1D746C; color: #FFFFFF; }"
                     "QPushButton { color: #F0F2F6; background: #2A303B; border: 1px solid #3A404C;"
                     " border-radius: 4px; padding: 5px 16px; }"
                     "QPushButton:hover { background: #343B48; }"
                     "QPushButton:default { border-color: #2FB5A5; }"
                     "QPushButton:disabled { color: #80868F; }"));

  m_search = new QLineEdit(this);
  m_search->setObjectName(QStringLiteral("key_picker_search"));
  m_search->setPlaceholderText(Q(texts.Text("IDS_KEY_PICKER_SEARCH")));
  m_search->setClearButtonEnabled(true);
  m_search->installEventFilter(this);

  m_list = new QTreeWidget(this);
  m_list->setObjectName(QStringLiteral("key_picker_list"));
  m_list->setHeaderHidden(true);
  m_list->setRootIsDecorated(false);
  m_list->setSelectionMode(QAbstractItemView::SingleSelection);
  m_list->setUniformRowHeights(true);
  m_list->installEventFilter(this);

  std::map<KeyGroup, QTreeWidgetItem*> groups;
  for (KeyGroup group : kKeyGroups) {
    auto* heading = new QTreeWidgetItem(m_list, {Q(texts.Text(KeyGroupNameId(group)))});
    heading->setFlags(Qt::ItemIsEnabled);
    // Headings in the accent, so that the keys under them read as groups.
    QFont bold = heading->font(0);
    bold.setBold(true);
    heading->setFont(0, bold);
    heading->setForeground(0, QColor(0x2F, 0xD4, 0xC4));
    groups[group] = heading;
  }
  for (uint16_t code : PickableKeys(use)) {
    auto* item = new QTreeWidgetItem(groups[GroupOfKey(code)],
                                     {Q(KeyLabel(code, texts, ActiveKeyLayout()))});
    item->setData(0, kKeyRole, code);
    item->setData(0, kEnglishRole, QString::fromUtf8(KeyTable()[KeyCodeToIndex(code)].english));
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
  }
  for (auto& [group, heading] : groups) {
    if (heading->childCount() == 0) delete heading;
  }
  m_list->expandAll();

  m_buttons = new QDialogButtonBox(this);
  m_ok = m_buttons->addButton(Q(texts.Text("IDS_COMPOSITE_OK")), QDialogButtonBox::AcceptRole);
  m_buttons->addButton(Q(texts.Text("IDS_COMPOSITE_CANCEL")), QDialogButtonBox::RejectRole);
  m_ok->setDefault(true);
  connect(m_buttons, &QDialogButtonBox::accepted, this, &KeyPickerDialog::accept);
  connect(m_buttons, &QDialogButtonBox::rejected, this, &KeyPickerDialog::reject);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_search);
  layout->addWidget(m_list, 1);
  layout->addWidget(m_buttons);
  FitToKeys();

  connect(m_search, &QLineEdit::textChanged, this, &KeyPickerDialog::Filter);
  connect(m_list, &QTreeWidget::currentItemChanged, this, [this] { UpdateOk(); });
  connect(m_list, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
    if (KeyOf(item) != 0) accept();
  });
  Filter(QString());
  m_search->setFocus();
}

uint16_t KeyPickerDialog::Current() const {
  const QTreeWidgetItem* item = m_list->currentItem();
  return item != nullptr && !item->isHidden() ? KeyOf(item) : 0;
}

void KeyPickerDialog::SetCurrent(uint16_t key_code) {
  for (QTreeWidgetItemIterator it(m_list); *it != nullptr; ++it) {
    if (KeyOf(*it) == key_code && !(*it)->isHidden()) {
      m_list->setCurrentItem(*it);
      m_list->scrollToItem(*it);
      return;
    }
  }
}

std::vector<uint16_t> KeyPickerDialog::VisibleKeys() const {
  std::vector<uint16_t> keys;
  for (QTreeWidgetItemIterator it(m_list); *it != nullptr; ++it) {
    if (KeyOf(*it) != 0 && !(*it)->isHidden() && !(*it)->parent()->isHidden())
      keys.push_back(KeyOf(*it));
  }
  return keys;
}

void KeyPickerDialog::Filter(const QString& text) {
  const QString query = text.trimmed();
  QTreeWidgetItem* first = nullptr;
  for (int g = 0; g < m_list->topLevelItemCount(); ++g) {
    QTreeWidgetItem* heading = m_list->topLevelItem(g);
    int shown = 0;
    for (int k = 0; k < heading->childCount(); ++k) {
      QTreeWidgetItem* item = heading->child(k);
      const bool match =
          query.isEmpty() || item->text(0).contains(query, Qt::CaseInsensitive) ||
          item->data(0, kEnglishRole).toString().contains(query, Qt::CaseInsensitive);
      item->setHidden(!match);
      if (match) {
        ++shown;
        if (first == nullptr) first = item;
      }
    }
    heading->setHidden(shown == 0);
  }
  QTreeWidgetItem* current = m_list->currentItem();
  if (current == nullptr || current->isHidden() || KeyOf(current) == 0) {
    m_list->setCurrentItem(first);
    // The first match shows under its group's heading.
    if (first != nullptr) m_list->scrollToItem(first->parent(), QAbstractItemView::PositionAtTop);
  }
  UpdateOk();
}

void KeyPickerDialog::FitToKeys() {
  // As wide as the longest name and as tall as many rows as fit comfortably; the list scrolls
  // for the rest.
  ensurePolished();  // the style sheet's row padding counts
  m_list->setIndentation(16);
  const int frame = 2 * m_list->frameWidth();
  const int scroll_bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_list);
  const QAbstractItemView* view = m_list;  // the tree's own hint is not public
  const int content = view->sizeHintForColumn(0) + m_list->indentation() + frame + scroll_bar;
  const QMargins margins = layout()->contentsMargins();
  const int width = std::clamp(content + margins.left() + margins.right(), 320, 560);
  int rows = 0;
  for (QTreeWidgetItemIterator it(m_list); *it != nullptr; ++it) ++rows;
  const int rows_height = rows * std::max(1, view->sizeHintForRow(0));
  const QScreen* shown_on = parentWidget() != nullptr ? parentWidget()->screen() : screen();
  const int room = shown_on != nullptr ? shown_on->availableGeometry().height() * 2 / 3 : 600;
  const int others = m_search->sizeHint().height() + m_buttons->sizeHint().height() +
                     margins.top() + margins.bottom() + 2 * layout()->spacing() + frame;
  resize(width, std::clamp(rows_height + others, 360, std::max(360, room)));
}

void KeyPickerDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (!event->spontaneous()) ui::CentreOnOwner(*this);
}

void KeyPickerDialog::UpdateOk() { m_ok->setEnabled(Current() != 0); }

void KeyPickerDialog::accept() {
  const uint16_t key = Current();
  if (key == 0) return;
  m_chosen = key;
  QDialog::accept();
}

bool KeyPickerDialog::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return QDialog::eventFilter(watched, event);
  auto* key = static_cast<QKeyEvent*>(event);
  if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
    accept();
    return true;
  }
  if (watched == m_search) {
    // The list moves under the search field, so one never leaves the field to choose.
    switch (key->key()) {
      case Qt::Key_Up:
      case Qt::Key_Down:
      case Qt::Key_PageUp:
      case Qt::Key_PageDown: {
        QKeyEvent copy(QEvent::KeyPress, key->key(), key->modifiers());
        QCoreApplication::sendEvent(m_list, &copy);
        // Group headings are not keys: step over them in the direction moved.
        if (KeyOf(m_list->currentItem()) == 0) QCoreApplication::sendEvent(m_list, &copy);
        return true;
      }
      default:
        break;
    }
  }
  return QDialog::eventFilter(watched, event);
}

uint16_t PickKey(QWidget* parent, const TextSource& texts, PickerUse use, uint16_t current) {
  KeyPickerDialog picker(texts, use, parent);
  if (current != 0) picker.SetCurrent(current);
  if (picker.exec() != QDialog::Accepted) return 0;
  return picker.Chosen();
}

}  // namespace tessaron::keys
