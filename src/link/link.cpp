#include "link/link.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <thread>

#include "base/result.h"
#include "base/trace.h"

namespace tessaron::link {

namespace {

void TraceAttempt(const char* what, int attempt) {
  if (!trace::Enabled(trace::Category::kLink)) return;
  trace::Message(trace::Category::kLink,
                 std::string(what) + ", attempt " + std::to_string(attempt));
}

}  // namespace

Link::Link(Transport& transport, Clock& clock) : m_transport(transport), m_clock(clock) {
  if (const std::string identity = m_transport.Identity(); !identity.empty()) {
    m_conversationLock = std::make_unique<ConversationLock>(ConversationLock::PathFor(identity));
  }
  m_transport.SetSink(this);
}

Link::~Link() { m_transport.SetSink(nullptr); }

void Link::ClearAwaiting() {
  std::lock_guard lock(m_slotMutex);
  m_awaiting = false;
  m_replyBuffer = nullptr;
  m_replyCapacity = 0;
}

void Link::SetConversationLock(std::unique_ptr<ConversationLock> lock) {
  std::lock_guard guard(m_conversationMutex);
  m_conversationLock = std::move(lock);
}

void Link::SetWaitingNotice(std::function<void(bool)> notice) {
  std::lock_guard guard(m_conversationMutex);
  m_waitingNotice = std::move(notice);
}

void Link::SetConversationGiveUp(Millis give_up) {
  std::lock_guard guard(m_conversationMutex);
  m_giveUp = give_up;
}

void Link::StopWaiting() {
  std::lock_guard guard(m_conversationMutex);
  if (m_conversationLock) m_conversationLock->Stop();
}

bool Link::EnterConversation() {
  std::unique_lock guard(m_conversationMutex);
  m_conversationChanged.wait(guard, [this] { return !m_acquiring; });
  if (m_depth++ > 0) return m_held;
  if (!m_conversationLock) {
    m_held = true;
    return true;
  }
  // Waited for without the mutex: the lock's owner stays, only SetConversationLock replaces it.
  m_acquiring = true;
  ConversationLock& lock = *m_conversationLock;
  const std::function<void(bool)> notice = m_waitingNotice;
  const Millis give_up = m_giveUp;
  guard.unlock();
  const auto outcome = lock.Acquire(m_clock, kSayWaitingAfter, give_up, notice);
  guard.lock();
  m_acquiring = false;
  m_locked = outcome == ConversationLock::Outcome::kHeld;
  m_held = outcome != ConversationLock::Outcome::kGaveUp;
  m_conversationChanged.notify_all();
  return m_held;
}

void Link::LeaveConversation() {
  std::lock_guard guard(m_conversationMutex);
  if (--m_depth > 0) return;
  if (m_locked && m_conversationLock) m_conversationLock->Release();
  m_locked = false;
  m_held = false;
}

Status Link::Transact(const uint8_t* request, size_t request_size, uint8_t* reply, size_t capacity,
                      size_t* received) {
  if (received != nullptr) *received = 0;
  const Conversation conversation(*this);
  if (!conversation.held()) return {Reason::kBusy, "another program kept the keyboard"};
  std::lock_guard serialised(m_transactionMutex);
  if (m_transport.DeviceCount() <= 0) {
    ClearAwaiting();
    trace::Message(trace::Category::kLink, "no keyboard: nothing sent");
    return Reason::kNoDevice;
  }
  const Report report = NormalizeReport(request, request_size);
  int attempts = 0;
  for (;;) {
    bool stale;
    {
      std::lock_guard lock(m_slotMutex);
      stale = m_awaiting;
    }
    if (stale) {
      m_clock.SleepFor(kStaleWait);
      ClearAwaiting();
    }
    if (const int drained = m_transport.DrainInput(); drained > 0) {
      m_lateReplies.fetch_add(static_cast<uint64_t>(drained));
      trace::Message(trace::Category::kLink,
                     std::to_string(drained) + " late report(s) drained before the request");
    }
    {
      std::lock_guard lock(m_slotMutex);
      m_replyBuffer = reply;
      m_replyCapacity = capacity;
      m_replyLength = 0;
      m_replyEvent.Reset();
      m_vanished = false;
      m_awaiting = true;
    }
    trace::Report(trace::Category::kLink, "out", report.data(), report.size());
    if (m_transport.WriteOne(report.data()) <= 0) {
      ClearAwaiting();
      trace::Message(trace::Category::kLink, "send refused");
      return Reason::kSendRefused;
    }
    const Clock::WaitResult waited = m_clock.Wait(m_replyEvent, kReplyTimeout);
    if (waited == Clock::WaitResult::kFailed) {
      ClearAwaiting();
      return Reason::kNoDevice;
    }
    size_t length = 0;
    bool vanished = false;
    if (waited == Clock::WaitResult::kSignalled) {
      std::lock_guard lock(m_slotMutex);
      length = m_replyLength;
      vanished = m_vanished;
    }
    ClearAwaiting();
    if (vanished) {
      // No reply can come any more: said at once rather than after every attempt's wait.
      trace::Message(trace::Category::kLink, "the keyboard went away during the request");
      return Reason::kNoDevice;
    }
    const bool answered = waited == Clock::WaitResult::kSignalled && length > field::kCommand &&
                          reply[field::kCommand] == report[field::kCommand];
    const bool busy =
        answered && length > field::kStatus &&
        (reply[field::kStatus] == kStatusBusy || reply[field::kStatus] == kStatusRefused);
    if (answered && !busy) {
      if (received != nullptr) *received = length;
      return Reason::kOk;
    }
    TraceAttempt(busy                                      ? "busy"
                 : waited == Clock::WaitResult::kSignalled ? "wrong echo"
                                                           : "no reply",
                 attempts + 1);
    if (++attempts >= kAttempts) {
      if (!busy) return Reason::kNoReply;
      // The caller maps the status of this last reply.
      if (received != nullptr) *received = length;
      return Reason::kOk;
    }
    m_clock.SleepFor(kRetryPause);
  }
}

int Link::SendWithoutReply(const uint8_t* request, size_t request_size) {
  const Conversation conversation(*this);
  if (!conversation.held()) return 0;
  std::lock_guard serialised(m_transactionMutex);
  const Report report = NormalizeReport(request, request_size);
  trace::Report(trace::Category::kLink, "out", report.data(), report.size());
  return m_transport.WriteOne(report.data());
}

void Link::OnControlReport(const uint8_t* data, size_t size) {
  trace::Report(trace::Category::kLink, "in", data, size);
  std::lock_guard lock(m_slotMutex);
  if (!m_awaiting || m_replyBuffer == nullptr) {
    // Nobody waits: a reply that came after its wait ended.
    m_lateReplies.fetch_add(1);
    trace::Message(trace::Category::kLink, "dropped: no request waits for it");
    return;
  }
  m_replyLength = std::min(size, m_replyCapacity);
  std::memcpy(m_replyBuffer, data, m_replyLength);
  // One reply per wait: a second report cannot overwrite the buffer while it is being read.
  m_awaiting = false;
  m_replyEvent.Set();
}

void Link::SetListener(LinkListener* listener) {
  m_listener.store(listener);
  while (m_inListener.load() > 0) std::this_thread::yield();
}

void Link::OnConsumerCode(uint16_t code) {
  m_inListener.fetch_add(1);  // before the load: SetListener then sees it or we see its change
  if (LinkListener* listener = m_listener.load()) listener->OnConsumerCode(code);
  m_inListener.fetch_sub(1);
}

void Link::OnDeviceCountChanged(uint32_t count) {
  if (count == 0) {
    std::lock_guard lock(m_slotMutex);
    if (m_awaiting) {
      m_vanished = true;
      m_awaiting = false;
      m_replyLength = 0;
      m_replyEvent.Set();
    }
  }
  m_inListener.fetch_add(1);
  if (LinkListener* listener = m_listener.load()) listener->OnDeviceCountChanged(count);
  m_inListener.fetch_sub(1);
}

}  // namespace tessaron::link
