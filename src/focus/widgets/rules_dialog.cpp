#include "focus/widgets/rules_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace tessaron::focus {

RulesDialog::RulesDialog(const FocusRules& rules, const std::vector<std::string>& running,
                         const std::string& source_line, const TextSource& texts, QWidget* parent)
    : QDialog(parent), m_texts(texts) {
  setObjectName(QStringLiteral("followRules"));
  setWindowTitle(Text("IDS_FOLLOW_TITLE"));
  auto* layout = new QVBoxLayout(this);

  m_enabled = new QCheckBox(Text("IDS_FOLLOW_ENABLE"), this);
  m_enabled->setChecked(rules.enabled);
  layout->addWidget(m_enabled);
  auto* source = new QLabel(QString::fromStdString(source_line), this);
  source->setObjectName(QStringLiteral("followSource"));
  source->setWordWrap(true);
  layout->addWidget(source);

  m_table = new QTableWidget(0, 2, this);
  m_table->setHorizontalHeaderLabels({Text("IDS_FOLLOW_APPLICATION"), Text("IDS_FOLLOW_PROFILE")});
  m_table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
  m_table->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
  m_table->verticalHeader()->hide();
  m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_table->setSelectionMode(QAbstractItemView::SingleSelection);
  layout->addWidget(m_table);
  for (const FocusRule& rule : rules.rules) AddRow(rule.app, rule.profile);

  auto* add_line = new QHBoxLayout;
  m_app = new QComboBox(this);
  m_app->setEditable(true);
  m_app->setInsertPolicy(QComboBox::NoInsert);
  m_app->lineEdit()->setPlaceholderText(Text("IDS_FOLLOW_PICK"));
  for (const std::string& app : running) m_app->addItem(QString::fromStdString(app));
  m_app->setCurrentIndex(-1);
  m_app->setMinimumContentsLength(24);
  add_line->addWidget(m_app, 1);
  m_profile = ProfileCombo(false);
  add_line->addWidget(m_profile);
  m_add = new QPushButton(Text("IDS_FOLLOW_ADD"), this);
  add_line->addWidget(m_add);
  m_remove = new QPushButton(Text("IDS_FOLLOW_REMOVE"), this);
  add_line->addWidget(m_remove);
  layout->addLayout(add_line);
  connect(m_add, &QPushButton::clicked, this, &RulesDialog::AddChosen);
  connect(m_remove, &QPushButton::clicked, this, [this] {
    const int row = m_table->currentRow();
    if (row >= 0) m_table->removeRow(row);
  });

  auto* otherwise_line = new QHBoxLayout;
  otherwise_line->addWidget(new QLabel(Text("IDS_FOLLOW_OTHERWISE"), this));
  m_otherwise = ProfileCombo(true);
  m_otherwise->setCurrentIndex(m_otherwise->findData(rules.otherwise));
  otherwise_line->addWidget(m_otherwise, 1);
  layout->addLayout(otherwise_line);

  auto* buttons = new QDialogButtonBox(this);
  buttons->addButton(Text("IDS_FOLLOW_OK"), QDialogButtonBox::AcceptRole);
  buttons->addButton(Text("IDS_FOLLOW_CANCEL"), QDialogButtonBox::RejectRole);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
  resize(560, 420);
  // Most often the next thing is to choose or type an application.
  m_app->setFocus();
}

QString RulesDialog::Text(const char* id) const { return QString::fromStdString(m_texts.Text(id)); }

QComboBox* RulesDialog::ProfileCombo(bool with_leave) const {
  auto* combo = new QComboBox(const_cast<RulesDialog*>(this));
  if (with_leave) combo->addItem(Text("IDS_FOLLOW_LEAVE"), kLeaveAsIs);
  for (int i = 0; i < kDefaultMode; ++i)
    combo->addItem(Text(("IDS_MAIN_PROFILE" + std::to_string(i + 1)).c_str()), i);
  combo->addItem(Text("IDS_DEFAULT_PROFILE_NAME"), kDefaultMode);
  return combo;
}

void RulesDialog::AddRow(const std::string& app, int profile) {
  // One rule per application: a second one changes the first.
  for (int row = 0; row < m_table->rowCount(); ++row) {
    if (m_table->item(row, 0)->text().compare(QString::fromStdString(app), Qt::CaseInsensitive) ==
        0) {
      auto* combo = static_cast<QComboBox*>(m_table->cellWidget(row, 1));
      combo->setCurrentIndex(combo->findData(profile));
      m_table->setCurrentCell(row, 0);
      return;
    }
  }
  const int row = m_table->rowCount();
  m_table->insertRow(row);
  auto* name = new QTableWidgetItem(QString::fromStdString(app));
  name->setFlags(name->flags() & ~Qt::ItemIsEditable);
  m_table->setItem(row, 0, name);
  QComboBox* combo = ProfileCombo(false);
  combo->setCurrentIndex(combo->findData(profile));
  m_table->setCellWidget(row, 1, combo);
  m_table->setCurrentCell(row, 0);
}

void RulesDialog::AddChosen() {
  const std::string app = m_app->currentText().trimmed().toStdString();
  // A name the rules file could not hold is not taken.
  if (!ValidAppName(app)) return;
  AddRow(app, m_profile->currentData().toInt());
  m_app->setCurrentIndex(-1);
  m_app->clearEditText();
}

FocusRules RulesDialog::Rules() const {
  FocusRules rules;
  rules.enabled = m_enabled->isChecked();
  rules.otherwise = m_otherwise->currentData().toInt();
  for (int row = 0; row < m_table->rowCount(); ++row) {
    const auto* combo = static_cast<const QComboBox*>(m_table->cellWidget(row, 1));
    rules.Set(m_table->item(row, 0)->text().toStdString(), combo->currentData().toInt());
  }
  return rules;
}

}  // namespace tessaron::focus
