#include "profiles/widgets/ui_thread_prompter.h"

#include <QThread>

namespace tessaron::profiles {

void UiThreadPrompter::Abandon() {
  std::lock_guard lock(m_shared->mutex);
  m_shared->abandoned = true;
  m_shared->changed.notify_all();
}

bool UiThreadPrompter::RunOnUiThread(std::function<void()> call) {
  if (QThread::currentThread() == m_context->thread()) {
    call();
    return true;
  }
  auto done = std::make_shared<bool>(false);
  {
    std::lock_guard lock(m_shared->mutex);
    if (m_shared->abandoned) return false;
  }
  QMetaObject::invokeMethod(
      m_context,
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

void UiThreadPrompter::Message(std::string_view text, std::string_view caption) {
  RunOnUiThread([this, text = std::string(text), caption = std::string(caption)] {
    m_target.Message(text, caption);
  });
}

bool UiThreadPrompter::AskYesNo(std::string_view text, bool default_no) {
  auto answer = std::make_shared<bool>(false);
  RunOnUiThread([this, answer, text = std::string(text), default_no] {
    *answer = m_target.AskYesNo(text, default_no);
  });
  return *answer;
}

std::optional<std::string> UiThreadPrompter::OpenFile(const FileDialog& dialog) {
  auto answer = std::make_shared<std::optional<std::string>>();
  RunOnUiThread([this, answer, dialog] { *answer = m_target.OpenFile(dialog); });
  return *answer;
}

std::optional<std::string> UiThreadPrompter::SaveFile(const FileDialog& dialog) {
  auto answer = std::make_shared<std::optional<std::string>>();
  RunOnUiThread([this, answer, dialog] { *answer = m_target.SaveFile(dialog); });
  return *answer;
}

std::optional<uint32_t> UiThreadPrompter::ChooseColour(uint32_t initial) {
  auto answer = std::make_shared<std::optional<uint32_t>>();
  RunOnUiThread([this, answer, initial] { *answer = m_target.ChooseColour(initial); });
  return *answer;
}

}  // namespace tessaron::profiles
