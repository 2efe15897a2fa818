#include "link/conversation_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "base/trace.h"

namespace tessaron::link {

std::filesystem::path ConversationLock::PathFor(std::string_view identity) {
  uint64_t hash = 14695981039346656037ull;  // FNV-1a
  std::string name;
  for (const char c : identity) {
    hash = (hash ^ static_cast<uint8_t>(c)) * 1099511628211ull;
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (plain && name.size() < 40) name += c;
  }
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
  const std::string file = "tessaron-" + name + "-" + hex + ".lock";
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && *runtime != 0) {
    return std::filesystem::path(runtime) / file;
  }
  return std::filesystem::path("/tmp") / ("tessaron-" + std::to_string(getuid()) + "-" + file);
}

ConversationLock::ConversationLock(std::filesystem::path file) : m_file(std::move(file)) {}

ConversationLock::~ConversationLock() {
  if (m_fd >= 0) close(m_fd);
}

ConversationLock::Outcome ConversationLock::Acquire(Clock& clock, Millis say_after, Millis give_up,
                                                    const std::function<void(bool)>& waiting) {
  if (m_fd < 0) {
    // O_NOFOLLOW: in a shared /tmp a planted link must not make us create or lock another file.
    m_fd = open(m_file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (m_fd < 0) {
      trace::Message(trace::Category::kLink, "no lock file " + m_file.string() + ": unlocked");
      return Outcome::kUnlockable;
    }
  }
  const Millis start = clock.Now();
  bool said = false;
  Outcome outcome = Outcome::kHeld;
  for (;;) {
    if (flock(m_fd, LOCK_EX | LOCK_NB) == 0) break;
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) {
      outcome = Outcome::kUnlockable;
      break;
    }
    const Millis waited = clock.Now() - start;
    if (m_stopped.load() || waited >= give_up) {
      outcome = Outcome::kGaveUp;
      break;
    }
    if (!said && waited >= say_after) {
      said = true;
      if (waiting) waiting(true);
    }
    clock.SleepFor(kPoll);
  }
  if (said && waiting) waiting(false);
  if (outcome != Outcome::kHeld) {
    trace::Message(trace::Category::kLink, outcome == Outcome::kGaveUp
                                               ? "another program kept the keyboard: gave up"
                                               : "the keyboard's lock failed: unlocked");
  }
  return outcome;
}

void ConversationLock::Release() {
  if (m_fd >= 0) flock(m_fd, LOCK_UN);
}

}  // namespace tessaron::link
