#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include "focus/focus_rules.h"

namespace tessaron::focus {

// Turns focus changes into profile switches. The decision is made at once on the caller's
// thread; the keyboard is written on a worker of its own, which only ever takes the latest
// wanted profile, so a burst of focus changes costs at most one write in flight plus one.
class ProfileFollower {
 public:
  // The current rules; read at every focus change so that edits (also by tessaronctl) count.
  using RulesSource = std::function<FocusRules()>;
  // Makes profile n (0..2, 3 the default mode) the keyboard's active one. On the worker.
  using Switch = std::function<void(int)>;

  ProfileFollower(RulesSource rules, Switch write, long long own_pid);
  ~ProfileFollower();
  ProfileFollower(const ProfileFollower&) = delete;
  ProfileFollower& operator=(const ProfileFollower&) = delete;

  // Any thread. The program's own windows are passed over: opening it must not switch.
  void OnFocus(const FocusedWindow& window);
  // The user chose a profile by hand: it holds until another application comes to the front,
  // and a switch still waiting is dropped.
  void OnManualChoice();
  // Returns once no write waits or runs.
  void WaitIdle();
  // What the follower last asked for, kLeaveAsIs before anything.
  int LastTarget() const;

 private:
  void Run();

  RulesSource m_rules;
  Switch m_write;
  long long m_ownPid;
  mutable std::mutex m_mutex;
  std::condition_variable m_wake;
  std::condition_variable m_idle;
  std::optional<int> m_pending;
  bool m_writing = false;
  bool m_stop = false;
  bool m_manual = false;
  bool m_seen = false;
  FocusedWindow m_front;
  int m_lastTarget = kLeaveAsIs;
  std::thread m_worker;
};

}  // namespace tessaron::focus
