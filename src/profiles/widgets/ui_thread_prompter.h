#pragma once

#include <QObject>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

#include "base/prompter.h"

namespace tessaron::profiles {

// A prompter for worker threads: every call runs `target` on the thread of `context` (the UI
// thread) and waits for the answer there. Calls made on the UI thread itself go straight through.
// After Abandon() (the window is going away) waiting calls and later ones get the answers of a
// dismissed dialog: no, cancelled.
class UiThreadPrompter final : public Prompter {
 public:
  UiThreadPrompter(QObject& context, Prompter& target) : m_context(&context), m_target(target) {}

  void Abandon();

  void Message(std::string_view text, std::string_view caption = {}) override;
  bool AskYesNo(std::string_view text, bool default_no = true) override;
  std::optional<std::string> OpenFile(const FileDialog& dialog) override;
  std::optional<std::string> SaveFile(const FileDialog& dialog) override;
  std::optional<uint32_t> ChooseColour(uint32_t initial) override;

 private:
  struct Shared {
    std::mutex mutex;
    std::condition_variable changed;
    bool abandoned = false;
  };
  // Runs `call` on the context's thread and waits for it; false when it did not run (abandoned).
  bool RunOnUiThread(std::function<void()> call);

  QObject* m_context;
  Prompter& m_target;
  std::shared_ptr<Shared> m_shared = std::make_shared<Shared>();
};

}  // namespace tessaron::profiles
