#include "ui/widgets/ui_thread.h"

#include <QThread>

#include <memory>
#include <mutex>

namespace tessaron::ui {

UiThread::UiThread(QObject& context) : m_context(&context) {}

bool UiThread::OnUiThread() const {
  return m_context != nullptr && QThread::currentThread() == m_context->thread();
}

void UiThread::Post(std::function<void()> call, QObject* receiver) const {
  if (receiver == nullptr) receiver = m_context.data();
  if (receiver == nullptr) return;
  if (OnUiThread()) {
    call();
    return;
  }
  // Qt's event queue runs the call after this point, but orders it with locks the thread checker
  // cannot see; passing through the long-lived mutex on both sides makes that order visible.
  { std::lock_guard lock(m_shared->mutex); }
  QMetaObject::invokeMethod(
      receiver,
      [shared = m_shared, call = std::move(call)] {
        { std::lock_guard lock(shared->mutex); }
        call();
      },
      Qt::QueuedConnection);
}

void UiThread::Abandon() {
  std::lock_guard lock(m_shared->mutex);
  m_shared->abandoned = true;
  m_shared->changed.notify_all();
}

bool UiThread::Abandoned() const {
  std::lock_guard lock(m_shared->mutex);
  return m_shared->abandoned;
}

bool UiThread::Ask(std::function<void()> call) {
  if (OnUiThread()) {
    if (Abandoned()) return false;
    call();
    return true;
  }
  auto done = std::make_shared<bool>(false);
  {
    std::lock_guard lock(m_shared->mutex);
    if (m_shared->abandoned || m_context == nullptr) return false;
  }
  // The call and its flag live in the queued event: the asking thread may have given up (the
  // window went) by the time it runs.
  QMetaObject::invokeMethod(
      m_context.data(),
      [shared = m_shared, done, call = std::move(call)] {
        {
          std::lock_guard lock(shared->mutex);
          if (shared->abandoned) return;
        }
        call();
        std::lock_guard lock(shared->mutex);
        *done = true;
        shared->changed.notify_all();
      },
      Qt::QueuedConnection);
  std::unique_lock lock(m_shared->mutex);
  m_shared->changed.wait(lock, [&] { return *done || m_shared->abandoned; });
  return *done;
}

void WorkerPrompter::Ask(std::function<void(Prompter&)> question) {
  m_ui.Ask([this, question = std::move(question)] {
    if (m_before) m_before();
    question(m_target);
  });
}

void WorkerPrompter::Message(std::string_view text, std::string_view caption) {
  Ask([text = std::string(text), caption = std::string(caption)](Prompter& p) {
    p.Message(text, caption);
  });
}

bool WorkerPrompter::AskYesNo(std::string_view text, bool default_no) {
  auto answer = std::make_shared<bool>(false);
  Ask([answer, text = std::string(text), default_no](Prompter& p) {
    *answer = p.AskYesNo(text, default_no);
  });
  return *answer;
}

std::optional<std::string> WorkerPrompter::OpenFile(const FileDialog& dialog) {
  auto answer = std::make_shared<std::optional<std::string>>();
  Ask([answer, dialog](Prompter& p) { *answer = p.OpenFile(dialog); });
  return *answer;
}

std::optional<std::string> WorkerPrompter::SaveFile(const FileDialog& dialog) {
  auto answer = std::make_shared<std::optional<std::string>>();
  Ask([answer, dialog](Prompter& p) { *answer = p.SaveFile(dialog); });
  return *answer;
}

std::optional<uint32_t> WorkerPrompter::ChooseColour(uint32_t initial) {
  auto answer = std::make_shared<std::optional<uint32_t>>();
  Ask([answer, initial](Prompter& p) { *answer = p.ChooseColour(initial); });
  return *answer;
}

}  // namespace tessaron::ui
