#pragma once

#include <QDialog>

#include <cstdint>

#include "base/text_source.h"
#include "keys/key_picker.h"

class QDialogButtonBox;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace tessaron::keys {

// A searchable, grouped list of every key the program knows, by its name in the current
// language, for keys that cannot be pressed in the window. Keyboard first: typing filters, the
// arrows move through the keys, Enter chooses, Escape cancels.
class KeyPickerDialog final : public QDialog {
  Q_OBJECT
 public:
  KeyPickerDialog(const TextSource& texts, PickerUse use, QWidget* parent = nullptr);

  // The key shown as current; 0 when none is (nothing matches).
  uint16_t Current() const;
  void SetCurrent(uint16_t key_code);
  // The key chosen by OK, Enter or a double click; 0 before.
  uint16_t Chosen() const { return m_chosen; }
  QLineEdit* Search() const { return m_search; }
  QTreeWidget* List() const { return m_list; }
  // The keys the filter leaves, top to bottom.
  std::vector<uint16_t> VisibleKeys() const;

  void accept() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void FitToKeys();
  void Filter(const QString& text);
  void UpdateOk();

  QLineEdit* m_search = nullptr;
  QTreeWidget* m_list = nullptr;
  QDialogButtonBox* m_buttons = nullptr;
  QPushButton* m_ok = nullptr;
  uint16_t m_chosen = 0;
};

// Runs the picker modally over `parent`; the chosen key, 0 when the user cancelled.
uint16_t PickKey(QWidget* parent, const TextSource& texts, PickerUse use, uint16_t current = 0);

}  // namespace tessaron::keys
