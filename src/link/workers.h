#pragma once

#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

namespace tessaron::link {

// Short-lived worker threads that their owner joins: a finished worker is reaped at the next
// start, the rest on JoinAll or destruction, so no worker outlives what it uses.
class WorkerGroup {
 public:
  WorkerGroup() = default;
  WorkerGroup(const WorkerGroup&) = delete;
  WorkerGroup& operator=(const WorkerGroup&) = delete;
  ~WorkerGroup() { JoinAll(); }

  void Start(std::function<void()> job) {
    std::lock_guard lock(m_mutex);
    for (auto it = m_workers.begin(); it != m_workers.end();) {
      if (it->done->load()) {
        it->thread.join();
        it = m_workers.erase(it);
      } else {
        ++it;
      }
    }
    auto done = std::make_shared<std::atomic<bool>>(false);
    m_workers.push_back(Worker{done, std::thread([job = std::move(job), done] {
                                 job();
                                 done->store(true);
                               })});
  }

  // Waits for every worker started so far, and for those they start meanwhile.
  void JoinAll() {
    for (;;) {
      std::list<Worker> workers;
      {
        std::lock_guard lock(m_mutex);
        workers.swap(m_workers);
      }
      if (workers.empty()) return;
      for (Worker& worker : workers) worker.thread.join();
    }
  }

 private:
  struct Worker {
    std::shared_ptr<std::atomic<bool>> done;
    std::thread thread;
  };
  std::mutex m_mutex;
  std::list<Worker> m_workers;
};

}  // namespace tessaron::link
