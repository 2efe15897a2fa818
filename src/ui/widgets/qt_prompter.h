#pragma once

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <string_view>

#include "base/prompter.h"

namespace tessaron::ui {

// The program's Prompter: Qt message boxes, file dialogs and the colour dialog. Each belongs to the
// window the user is working in (the open modal dialog, else the active window, else `parent`
// while it is shown), so that it opens over that window, centred on it, and stays above it: on
// Wayland a dialog without a parent is a window of its own that a tiling compositor places
// anywhere, possibly under the window it blocks. With none of them shown, it has no owner.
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
  QWidget* Owner() const;
  // The program window's title names every box that has no caption of its own.
  QString Title() const;
  QPointer<QWidget> m_parent;
};

// Moves a dialog about to be shown to the middle of its parent's window, kept on that screen.
void CentreOnOwner(QWidget& dialog);

// A filter in the "description|pattern|description|pattern||" form as Qt name filters
// ("description (pattern)"); ';' between patterns becomes a space. A description that already
// names its pattern in brackets is kept as it is.
QStringList QtFileFilters(std::string_view filter);

}  // namespace tessaron::ui
