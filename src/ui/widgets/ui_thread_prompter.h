#pragma once

#include <QObject>

#include "base/prompter.h"

namespace tessaron::ui {

// Lets worker threads (Apply, Restore, the presence handler) ask the user: every call runs the
// inner prompter on the UI thread of `context` and waits for the answer. Calls made on the UI
// thread run directly.
class UiThreadPrompter final : public Prompter {
 public:
  UiThreadPrompter(Prompter& inner, QObject* context) : m_inner(inner), m_context(context) {}

  void Message(std::string_view text, std::string_view caption = {}) override;
  bool AskYesNo(std::string_view text, bool default_no = true) override;
  std::optional<std::string> OpenFile(const FileDialog& dialog) override;
  std::optional<std::string> SaveFile(const FileDialog& dialog) override;
  std::optional<uint32_t> ChooseColour(uint32_t initial) override;

 private:
  Prompter& m_inner;
  QObject* m_context;

  template <class F>
  auto OnUiThread(F f) -> decltype(f());
};

}  // namespace tessaron::ui
