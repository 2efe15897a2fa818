#pragma once

#include <QObject>
#include <QPointer>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "base/prompter.h"

namespace tessaron::ui {

// The one way other threads reach the UI thread. Post queues work there; Ask lets the keyboard
// worker wait for an answer (a question to the user) while the UI thread stays free: the question
// is queued like any other event, the worker waits on its own flag, and nothing the UI needs is
// held meanwhile. On the UI thread both run at once. After Abandon (the window is going away),
// waiting and later questions end unanswered at once.
class UiThread {
 public:
  explicit UiThread(QObject& context);

  bool OnUiThread() const;
  // Runs `call` on the UI thread: at once when already there, else queued. Dropped when the
  // receiver (by default the context) is gone by then.
  void Post(std::function<void()> call, QObject* receiver = nullptr) const;
  // Runs `call` on the UI thread and waits for it; false when it did not run (abandoned).
  bool Ask(std::function<void()> call);
  void Abandon();
  bool Abandoned() const;

 private:
  struct Shared {
    std::mutex mutex;
    std::condition_variable changed;
    bool abandoned = false;
  };
  QPointer<QObject> m_context;
  std::shared_ptr<Shared> m_shared = std::make_shared<Shared>();
};

// A prompter for the keyboard worker: every question runs `target` on the UI thread through Ask.
// Abandoned questions get the answers of a dismissed dialog (no, cancelled). `before_asking` runs
// on the UI thread before each question (a busy box steps aside, say).
class WorkerPrompter final : public Prompter {
 public:
  WorkerPrompter(UiThread& ui, Prompter& target, std::function<void()> before_asking = {})
      : m_ui(ui), m_target(target), m_before(std::move(before_asking)) {}

  void Message(std::string_view text, std::string_view caption = {}) override;
  bool AskYesNo(std::string_view text, bool default_no = true) override;
  std::optional<std::string> OpenFile(const FileDialog& dialog) override;
  std::optional<std::string> SaveFile(const FileDialog& dialog) override;
  std::optional<uint32_t> ChooseColour(uint32_t initial) override;

 private:
  UiThread& m_ui;
  Prompter& m_target;
  std::function<void()> m_before;

  void Ask(std::function<void(Prompter&)> question);
};

}  // namespace tessaron::ui
