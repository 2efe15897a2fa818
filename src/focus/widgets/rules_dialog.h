#pragma once

#include <QDialog>

#include <string>
#include <vector>

#include "base/text_source.h"
#include "focus/focus_rules.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QTableWidget;

namespace tessaron::focus {

// The small editor of the rules: which application switches to which profile, the profile for
// every other one, and whether the profile follows at all. It edits a copy; the caller saves it.
class RulesDialog final : public QDialog {
  Q_OBJECT
 public:
  // `running`: the applications with a window now, offered first; `source_line`: what tells the
  // program which window is in front here, or why nothing can.
  RulesDialog(const FocusRules& rules, const std::vector<std::string>& running,
              const std::string& source_line, const TextSource& texts, QWidget* parent = nullptr);

  FocusRules Rules() const;

  // For tests and the screenshots.
  QComboBox* ApplicationChooser() const { return m_app; }
  QComboBox* ProfileChooser() const { return m_profile; }
  QPushButton* AddButton() const { return m_add; }
  QPushButton* RemoveButton() const { return m_remove; }
  QTableWidget* Table() const { return m_table; }
  QCheckBox* EnabledBox() const { return m_enabled; }
  QComboBox* OtherwiseChooser() const { return m_otherwise; }

 private:
  void AddRow(const std::string& app, int profile);
  void AddChosen();
  QComboBox* ProfileCombo(bool with_leave) const;
  QString Text(const char* id) const;

  const TextSource& m_texts;
  QCheckBox* m_enabled = nullptr;
  QTableWidget* m_table = nullptr;
  QComboBox* m_app = nullptr;
  QComboBox* m_profile = nullptr;
  QPushButton* m_add = nullptr;
  QPushButton* m_remove = nullptr;
  QComboBox* m_otherwise = nullptr;
};

}  // namespace tessaron::focus
