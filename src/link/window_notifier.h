#pragma once

#include <array>
#include <string>
#include <string_view>

namespace tessaron::link {

// How the link reaches the main window. The application implements it on its UI thread; every
// method may be called from the transport's thread or a worker. "Send" methods return only after
// the window has handled the request; the others only queue it.
class WindowNotifier {
 public:
  virtual ~WindowNotifier() = default;

  // One-shot main-window timer (1051 lighting changed, 1054 profile switched, 1055 data changed).
  virtual void StartTimer(int timer_id, int elapse_ms) = 0;
  // The bank message (0x5045, wParam D,E,L): the window updates the bank-dependent keys. Queued
  // like the others that are not "Send": it comes from the transport's own thread.
  virtual void SendBankMessage() = 0;
  // The captions of the bank-dependent keys (controls 1000..1004).
  virtual void SetBankCaptions(const std::array<std::string, 5>& captions) = 0;
  // Tray indication on (icon 142) and off (back to the remembered icon).
  virtual void IndicateTray() = 0;
  virtual void RestoreTray() = 0;
  // Shows the notification-area icon and remembers it as the one to restore.
  virtual void SetTrayIcon(int icon_id) = 0;
  // A message box with an OK button showing the language text of the string id.
  virtual void ShowMessage(std::string_view string_id) = 0;
  // The profile reload (0x5452, 'PROF') and close-every-child-dialog (0x4753) messages.
  virtual void SendProfileReload() = 0;
  virtual void SendCloseChildDialogs() = 0;
  virtual void HideWindow() = 0;
  // The open request (0x5350, 'OPEN').
  virtual void PostOpenRequest() = 0;
};

inline constexpr int kTimerLightingChanged = 1051;
inline constexpr int kTimerProfileSwitched = 1054;
inline constexpr int kTimerDataChanged = 1055;
inline constexpr int kIconNoKeyboard = 128;
inline constexpr int kIconKeyboard = 141;
inline constexpr int kIconIndication = 142;

// "A1".."A5" in bank A, "B1".."B5" in bank B.
inline std::array<std::string, 5> BankCaptions(bool bank_b) {
  std::array<std::string, 5> captions;
  for (int i = 0; i < 5; ++i)
    captions[static_cast<size_t>(i)] = std::string(1, bank_b ? 'B' : 'A') + char('1' + i);
  return captions;
}

}  // namespace tessaron::link
