#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "link/window_notifier.h"

namespace tessaron::testing {

// The main window as the link sees it: records every request as a short line, in order.
class RecordingWindow final : public link::WindowNotifier {
 public:
  // Runs inside SendProfileReload, as the window's handling would.
  std::function<void()> on_reload;

  std::vector<std::string> events() const {
    std::lock_guard lock(m_mutex);
    return m_events;
  }
  void Clear() {
    std::lock_guard lock(m_mutex);
    m_events.clear();
  }

  void StartTimer(int timer_id, int elapse_ms) override {
    Record("timer " + std::to_string(timer_id) + " " + std::to_string(elapse_ms));
  }
  void SendBankMessage() override { Record("bank"); }
  void SetBankCaptions(const std::array<std::string, 5>& captions) override {
    std::string line = "captions";
    for (const std::string& caption : captions) line += " " + caption;
    Record(line);
  }
  void IndicateTray() override { Record("tray on"); }
  void RestoreTray() override { Record("tray off"); }
  void SetTrayIcon(int icon_id) override { Record("icon " + std::to_string(icon_id)); }
  void ShowMessage(std::string_view string_id) override {
    Record("message " + std::string(string_id));
  }
  void SendProfileReload() override {
    Record("reload");
    if (on_reload) on_reload();
  }
  void SendCloseChildDialogs() override { Record("close dialogs"); }
  void HideWindow() override { Record("hide"); }
  void PostOpenRequest() override { Record("open"); }

 private:
  mutable std::mutex m_mutex;
  std::vector<std::string> m_events;

  void Record(std::string line) {
    std::lock_guard lock(m_mutex);
    m_events.push_back(std::move(line));
  }
};

}  // namespace tessaron::testing
