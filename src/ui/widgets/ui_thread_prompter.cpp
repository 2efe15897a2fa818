#include "ui/widgets/ui_thread_prompter.h"

#include <QMetaObject>
#include <QThread>
#include <string>

namespace tessaron::ui {

template <class F>
auto UiThreadPrompter::OnUiThread(F f) -> decltype(f()) {
  using Result = decltype(f());
  if (QThread::currentThread() == m_context->thread()) return f();
  if constexpr (std::is_void_v<Result>) {
    QMetaObject::invokeMethod(m_context, f, Qt::BlockingQueuedConnection);
  } else {
    Result result{};
    QMetaObject::invokeMethod(
        m_context, [&] { result = f(); }, Qt::BlockingQueuedConnection);
    return result;
  }
}

void UiThreadPrompter::Message(std::string_view text, std::string_view caption) {
  const std::string t(text), c(caption);
  OnUiThread([&] { m_inner.Message(t, c); });
}

bool UiThreadPrompter::AskYesNo(std::string_view text, bool default_no) {
  const std::string t(text);
  return OnUiThread([&] { return m_inner.AskYesNo(t, default_no); });
}

std::optional<std::string> UiThreadPrompter::OpenFile(const FileDialog& dialog) {
  return OnUiThread([&] { return m_inner.OpenFile(dialog); });
}

std::optional<std::string> UiThreadPrompter::SaveFile(const FileDialog& dialog) {
  return OnUiThread([&] { return m_inner.SaveFile(dialog); });
}

std::optional<uint32_t> UiThreadPrompter::ChooseColour(uint32_t initial) {
  return OnUiThread([&] { return m_inner.ChooseColour(initial); });
}

}  // namespace tessaron::ui
