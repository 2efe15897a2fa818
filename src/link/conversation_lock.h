#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "base/clock.h"

namespace tessaron::link {

// One program at a time talks to a keyboard: on hidraw every opener receives every reply, so two
// programs' transactions would take each other's replies, and two downloads would mix their
// blocks. An advisory lock (flock) on a file named from the keyboard's identity, in the user's
// runtime folder; the kernel drops it when its holder ends, even by a crash.
class ConversationLock {
 public:
  static constexpr Millis kPoll{20};

  // The lock file of a keyboard: $XDG_RUNTIME_DIR/tessaron-<name>-<hash>.lock, else a per-user
  // name in /tmp. The name part keeps letters and digits of the identity, the hash tells apart
  // identities that share them.
  static std::filesystem::path PathFor(std::string_view identity);

  explicit ConversationLock(std::filesystem::path file);
  ~ConversationLock();
  ConversationLock(const ConversationLock&) = delete;
  ConversationLock& operator=(const ConversationLock&) = delete;

  enum class Outcome {
    kHeld,
    kGaveUp,     // another program kept it past the give-up time, or Stop was called
    kUnlockable  // the file cannot be opened or locked: the conversation goes on without it
  };
  // Takes the lock, polling on the clock while another program holds it. `waiting(true)` is called
  // once when it has waited `say_after`, `waiting(false)` when that wait ends either way.
  Outcome Acquire(Clock& clock, Millis say_after, Millis give_up,
                  const std::function<void(bool)>& waiting);
  void Release();
  // Ends any wait at once and every later one (the program is closing).
  void Stop() { m_stopped.store(true); }

  const std::filesystem::path& file() const { return m_file; }

 private:
  std::filesystem::path m_file;
  int m_fd = -1;
  std::atomic<bool> m_stopped{false};
};

}  // namespace tessaron::link
