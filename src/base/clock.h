#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace tessaron {

using Millis = std::chrono::milliseconds;

class AutoResetEvent;

// The time source of every protocol wait, injectable so that no test waits for real time-outs.
class Clock {
 public:
  enum class WaitResult { kSignalled, kTimeout, kFailed };
  virtual ~Clock() = default;
  virtual Millis Now() = 0;
  virtual void SleepFor(Millis duration) = 0;
  // Waits until the event is signalled (and resets it) or the time-out passes.
  virtual WaitResult Wait(AutoResetEvent& event, Millis timeout) = 0;
};

// Signalled by one thread, consumed by the one waiter; resets itself when a wait succeeds.
class AutoResetEvent {
 public:
  void Set();
  void Reset();
  // Consumes the signal if present, without waiting.
  bool TryConsume();
  // Real-time wait; used by SystemClock.
  bool WaitFor(Millis timeout);

 private:
  std::mutex m_mutex;
  std::condition_variable m_cv;
  bool m_signalled = false;
};

class SystemClock final : public Clock {
 public:
  Millis Now() override;
  void SleepFor(Millis duration) override;
  WaitResult Wait(AutoResetEvent& event, Millis timeout) override;
  static SystemClock& Instance();
};

// Time that moves only when waited on: sleeps and time-outs return at once and advance it.
class ManualClock final : public Clock {
 public:
  Millis Now() override;
  void SleepFor(Millis duration) override;
  WaitResult Wait(AutoResetEvent& event, Millis timeout) override;
  Millis Slept() const { return m_slept; }

 private:
  std::mutex m_mutex;
  Millis m_now{0};
  Millis m_slept{0};
};

}  // namespace tessaron
