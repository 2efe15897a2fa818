#include "focus/profile_follower.h"

#include <string>

#include "base/trace.h"

namespace tessaron::focus {

namespace {
void Trace(const std::string& text) {
  if (trace::Enabled(trace::Category::kProfiles))
    trace::Message(trace::Category::kProfiles, "follow: " + text);
}
}  // namespace

ProfileFollower::ProfileFollower(RulesSource rules, Switch write, long long own_pid)
    : m_rules(std::move(rules)), m_write(std::move(write)), m_ownPid(own_pid) {
  m_worker = std::thread([this] { Run(); });
}

ProfileFollower::~ProfileFollower() {
  {
    std::lock_guard lock(m_mutex);
    m_stop = true;
  }
  m_wake.notify_all();
  m_worker.join();
}

void ProfileFollower::OnFocus(const FocusedWindow& window) {
  if (m_ownPid != 0 && window.pid == m_ownPid) return;
  Trace("in front: " + window.app + " (" + window.instance + ")");
  // Read outside the lock: it may touch the disk.
  const FocusRules rules = m_rules ? m_rules() : FocusRules{};
  std::lock_guard lock(m_mutex);
  const bool same_app = m_seen && window.app == m_front.app && window.instance == m_front.instance;
  if (same_app && m_manual) return;
  m_seen = true;
  m_front = window;
  m_manual = false;
  if (!rules.enabled) return;
  const int target = TargetProfile(rules, window);
  if (target == kLeaveAsIs) return;
  Trace("wanted: profile " + std::to_string(target));
  m_lastTarget = target;
  m_pending = target;
  m_wake.notify_all();
}

void ProfileFollower::OnManualChoice() {
  std::lock_guard lock(m_mutex);
  Trace(m_pending ? "chosen by hand: the wanted profile is dropped" : "chosen by hand");
  m_manual = true;
  m_pending.reset();
  m_idle.notify_all();
}

void ProfileFollower::WaitIdle() {
  std::unique_lock lock(m_mutex);
  m_idle.wait(lock, [this] { return !m_pending && !m_writing; });
}

int ProfileFollower::LastTarget() const {
  std::lock_guard lock(m_mutex);
  return m_lastTarget;
}

void ProfileFollower::Run() {
  std::unique_lock lock(m_mutex);
  for (;;) {
    m_wake.wait(lock, [this] { return m_stop || m_pending.has_value(); });
    if (m_stop) break;
    const int target = *m_pending;
    m_pending.reset();
    m_writing = true;
    lock.unlock();
    if (m_write) m_write(target);
    lock.lock();
    m_writing = false;
    if (!m_pending) m_idle.notify_all();
  }
  m_writing = false;
  m_pending.reset();
  m_idle.notify_all();
}

}  // namespace tessaron::focus
