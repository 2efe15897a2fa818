#include "base/clock.h"

#include <thread>

namespace tessaron {

void AutoResetEvent::Set() {
  {
    std::lock_guard lock(m_mutex);
    m_signalled = true;
  }
  m_cv.notify_one();
}

void AutoResetEvent::Reset() {
  std::lock_guard lock(m_mutex);
  m_signalled = false;
}

bool AutoResetEvent::TryConsume() {
  std::lock_guard lock(m_mutex);
  const bool was = m_signalled;
  m_signalled = false;
  return was;
}

bool AutoResetEvent::WaitFor(Millis timeout) {
  std::unique_lock lock(m_mutex);
  if (!m_cv.wait_for(lock, timeout, [this] { return m_signalled; })) return false;
  m_signalled = false;
  return true;
}

Millis SystemClock::Now() {
  return std::chrono::duration_cast<Millis>(std::chrono::steady_clock::now().time_since_epoch());
}

void SystemClock::SleepFor(Millis duration) { std::this_thread::sleep_for(duration); }

Clock::WaitResult SystemClock::Wait(AutoResetEvent& event, Millis timeout) {
  return event.WaitFor(timeout) ? WaitResult::kSignalled : WaitResult::kTimeout;
}

SystemClock& SystemClock::Instance() {
  static SystemClock clock;
  return clock;
}

Millis ManualClock::Now() {
  std::lock_guard lock(m_mutex);
  return m_now;
}

void ManualClock::SleepFor(Millis duration) {
  std::lock_guard lock(m_mutex);
  m_now += duration;
  m_slept += duration;
}

Clock::WaitResult ManualClock::Wait(AutoResetEvent& event, Millis timeout) {
  if (event.TryConsume()) return WaitResult::kSignalled;
  std::lock_guard lock(m_mutex);
  m_now += timeout;
  return WaitResult::kTimeout;
}

}  // namespace tessaron
