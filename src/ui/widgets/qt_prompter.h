#pragma once

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <string_view>

#include "base/prompter.h"

namespace tessaron::ui {

// The program's Prompter: Qt message boxes, file dialogs and the colour dialog, owned by `parent`
// (none: application-modal without owner).
class QtPrompter final : public Prompter {
 public:
  explicit QtPrompter(QWidget* parent = nullptr) : m_parent(parent) {}

  void Message(std::string_view text, std::string_view caption = {}) override;
  bool AskYesNo(std::string_view text, bool default_no = true) override;
  std::optional<std::string> OpenFile(const FileDialog& dialog) override;
  std::optional<std::string> SaveFile(const FileDialog& dialog) override;
  std::optional<uint32_t> ChooseColour(uint32_t initial) override;

 private:
  std::optional<std::string> RunFileDialog(const FileDialog& dialog, bool save);
  QPointer<QWidget> m_parent;
};

// A filter in the "description|pattern|description|pattern||" form as Qt name filters
// ("description (pattern)"); ';' between patterns becomes a space. A description that already
// names its pattern in brackets is kept as it is.
QStringList QtFileFilters(std::string_view filter);

}  // namespace tessaron::ui
