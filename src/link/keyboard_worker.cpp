#include "link/keyboard_worker.h"

namespace tessaron::link {

KeyboardWorker::KeyboardWorker() : m_thread([this] { Loop(); }) {}

KeyboardWorker::~KeyboardWorker() { Stop(); }

bool KeyboardWorker::Post(std::function<void()> job) {
  {
    std::lock_guard lock(m_mutex);
    if (m_stopping) return false;
    m_jobs.push_back(std::move(job));
    ++m_posted;
  }
  m_changed.notify_all();
  return true;
}

void KeyboardWorker::Run(std::function<void()> job) {
  if (OnWorker()) {
    job();
  } else {
    Post(std::move(job));
  }
}

bool KeyboardWorker::Stopping() const {
  std::lock_guard lock(m_mutex);
  return m_stopping;
}

bool KeyboardWorker::Busy() const {
  std::lock_guard lock(m_mutex);
  return m_finished != m_posted;
}

void KeyboardWorker::Stop() {
  {
    std::lock_guard lock(m_mutex);
    if (!m_stopping) {
      m_stopping = true;
      m_finished += m_jobs.size();
      m_jobs.clear();
    }
  }
  m_changed.notify_all();
  if (m_thread.joinable() && !OnWorker()) m_thread.join();
}

void KeyboardWorker::WaitIdle() {
  std::unique_lock lock(m_mutex);
  const uint64_t target = m_posted;
  m_changed.wait(lock, [&] { return m_finished >= target; });
}

void KeyboardWorker::Loop() {
  std::unique_lock lock(m_mutex);
  for (;;) {
    m_changed.wait(lock, [&] { return m_stopping || !m_jobs.empty(); });
    if (m_jobs.empty()) return;  // stopping
    std::function<void()> job = std::move(m_jobs.front());
    m_jobs.pop_front();
    lock.unlock();
    job();
    job = nullptr;  // what it captured goes before the next job starts
    lock.lock();
    ++m_finished;
    m_changed.notify_all();
  }
}

}  // namespace tessaron::link
