#include "link/link_events.h"

#include <array>

namespace tessaron::link {

LinkEvents::LinkEvents(LinkState& state, Transport& transport, WindowNotifier& window, Clock& clock)
    : m_state(state), m_transport(transport), m_window(window), m_clock(clock) {}

LinkEvents::~LinkEvents() { m_workers.JoinAll(); }

void LinkEvents::OnConsumerCode(uint16_t code) {
  switch (code) {
    case kCodeBankToggle:
      ToggleBank();
      break;
    case kCodeLightingChanged:
      m_window.StartTimer(kTimerLightingChanged, 0);
      break;
    case kCodeProfileSwitched:
      m_window.StartTimer(kTimerProfileSwitched, 0);
      break;
    case kCodeDataChanged:
      m_window.StartTimer(kTimerDataChanged, 0);
      break;
    case kCodeTrayOff:
      m_workers.Start([this] { ChangeTray(false); });
      break;
    case kCodeTrayOn:
      m_workers.Start([this] { ChangeTray(true); });
      break;
    default:
      break;  // not ours: dropped
  }
}

void LinkEvents::OnDeviceCountChanged(uint32_t count) {
  if (DeviceCountHandler* presence = m_presence.load()) presence->Start(count);
}

void LinkEvents::ToggleBank() {
  std::array<uint8_t, 2> report;
  bool bank_b;
  {
    std::lock_guard lock(m_state.mutex);
    m_state.bank_report[1] ^= LinkState::kBankBit;
    report = m_state.bank_report;
    bank_b = (report[1] & LinkState::kBankBit) != 0;
  }
  m_transport.WriteBankReport(report.data());
  m_window.SendBankMessage();
  m_window.SetBankCaptions(BankCaptions(bank_b));
}

void LinkEvents::ChangeTray(bool on) {
  std::lock_guard busy(m_trayBusy);
  if (on) {
    m_window.IndicateTray();
  } else {
    m_window.RestoreTray();
  }
  m_clock.SleepFor(kTrayHold);
}

}  // namespace tessaron::link
