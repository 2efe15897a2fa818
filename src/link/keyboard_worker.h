#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace tessaron::link {

// The one thread that talks to the keyboard. Every transaction of the program is a job posted
// here: jobs run one at a time in the order posted, so their order needs no lock and no caller
// ever waits for the keyboard. A job gets nothing but copies and its own results; what it hands
// back goes through the poster's own queue (the UI's queued calls).
class KeyboardWorker {
 public:
  KeyboardWorker();
  ~KeyboardWorker();
  KeyboardWorker(const KeyboardWorker&) = delete;
  KeyboardWorker& operator=(const KeyboardWorker&) = delete;

  // Queues a job; false (the job dropped) once Stop has begun.
  bool Post(std::function<void()> job);
  // Runs the job at once when called from a job, else posts it: a job's own steps keep their
  // place among the transactions.
  void Run(std::function<void()> job);
  bool OnWorker() const { return std::this_thread::get_id() == m_thread.get_id(); }

  // True once Stop has begun. Long jobs look at it between blocks: they finish the block in hand
  // and start no other.
  bool Stopping() const;
  // Drops the jobs not started, lets the running one end, joins the thread. Idempotent.
  void Stop();
  // Returns once every job posted before the call has run (or was dropped). Not from a job.
  void WaitIdle();
  // A job runs or waits.
  bool Busy() const;

 private:
  mutable std::mutex m_mutex;
  std::condition_variable m_changed;
  std::deque<std::function<void()>> m_jobs;
  uint64_t m_posted = 0;    // jobs ever queued
  uint64_t m_finished = 0;  // jobs run or dropped
  bool m_stopping = false;
  std::thread m_thread;  // last: starts when everything above exists

  void Loop();
};

}  // namespace tessaron::link
