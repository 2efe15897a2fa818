#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "base/clock.h"
#include "base/result.h"
#include "link/conversation_lock.h"
#include "link/report.h"
#include "link/transport.h"

namespace tessaron::link {

// What the keyboard says without being asked, handed on from the transport's thread.
class LinkListener {
 public:
  virtual ~LinkListener() = default;
  virtual void OnConsumerCode(uint16_t code) = 0;
  virtual void OnDeviceCountChanged(uint32_t count) = 0;
};

// One request, one reply: the framed transaction with its waits, retries and the reply slot.
// Transactions are serialised by one mutex, so two threads can never take each other's replies;
// across programs, each runs inside a conversation (see Conversation).
class Link final : public TransportSink {
 public:
  static constexpr Millis kReplyTimeout{300};
  static constexpr Millis kRetryPause{10};
  static constexpr Millis kStaleWait{301};
  static constexpr int kAttempts = 3;
  // Waiting for another program's conversation: said after this, given up after the other.
  static constexpr Millis kSayWaitingAfter{1000};
  static constexpr Millis kConversationGiveUp{60000};

  Link(Transport& transport, Clock& clock);
  ~Link() override;
  Link(const Link&) = delete;
  Link& operator=(const Link&) = delete;

  // Returns once no callback is inside the previous listener, so that it may be destroyed. The
  // listener's calls must not wait for the thread that calls this.
  void SetListener(LinkListener* listener);

  // kOk, kNoDevice, kSendRefused or kNoReply; on kOk the reply buffer holds the reply and
  // *received its length (cut to the capacity). A device count of 0 arriving while it waits ends
  // it at once with kNoDevice; kBusy, with nothing sent, when another program kept the keyboard
  // past the give-up time. Never shows anything.
  Status Transact(const uint8_t* request, size_t request_size, uint8_t* reply, size_t capacity,
                  size_t* received);
  // Sends one report without waiting; the transport's result unchanged (> 0 sent).
  int SendWithoutReply(const uint8_t* request, size_t request_size);

  int DeviceCount() { return m_transport.DeviceCount(); }
  // Control reports that no request took: dropped while nobody waited, or drained before a request.
  uint64_t lateReplies() const { return m_lateReplies.load(); }
  Transport& transport() { return m_transport; }
  Clock& clock() { return m_clock; }

  // The cross-process lock; made from the transport's identity at construction (none for a
  // transport without one). Replace it only before the first conversation.
  void SetConversationLock(std::unique_ptr<ConversationLock> lock);
  // Called on the waiting thread: true once another program has kept the keyboard for
  // kSayWaitingAfter, false when that wait ends (held or given up).
  void SetWaitingNotice(std::function<void(bool waiting)> notice);
  void SetConversationGiveUp(Millis give_up);
  // Ends every wait for another program at once, now and later (the program is closing).
  void StopWaiting();

  // TransportSink, on the transport's thread.
  void OnControlReport(const uint8_t* data, size_t size) override;
  void OnConsumerCode(uint16_t code) override;
  void OnDeviceCountChanged(uint32_t count) override;

 private:
  friend class Conversation;
  Transport& m_transport;
  Clock& m_clock;
  std::atomic<LinkListener*> m_listener{nullptr};
  std::atomic<int> m_inListener{0};
  std::mutex m_transactionMutex;
  std::atomic<uint64_t> m_lateReplies{0};

  // The reply slot: filled by the waiting transaction, written by the callback.
  std::mutex m_slotMutex;
  bool m_awaiting = false;
  uint8_t* m_replyBuffer = nullptr;
  size_t m_replyCapacity = 0;
  size_t m_replyLength = 0;
  bool m_vanished = false;  // the keyboard went while a request waited
  AutoResetEvent m_replyEvent;

  // The conversation: one hold of the lock, shared by nested and concurrent conversations of
  // this process (the worker's queue orders them; a lock between them could deadlock the window).
  std::mutex m_conversationMutex;
  std::condition_variable m_conversationChanged;
  std::unique_ptr<ConversationLock> m_conversationLock;
  std::function<void(bool)> m_waitingNotice;
  Millis m_giveUp = kConversationGiveUp;
  int m_depth = 0;
  bool m_acquiring = false;
  bool m_locked = false;  // the file lock is held
  bool m_held = false;    // false: given up, transactions refused until the conversation ends

  void ClearAwaiting();
  bool EnterConversation();
  void LeaveConversation();
};

// One sequence of transactions that no other program may interleave with: the window's start
// read, an Apply, a restore, a whole tessaronctl command. Taken for every transaction outside
// one, so each program gets it without asking; held across a sequence, it keeps a download or a
// read-modify-write whole. Cheap to nest.
class Conversation {
 public:
  explicit Conversation(Link& link) : m_link(link), m_held(link.EnterConversation()) {}
  ~Conversation() { m_link.LeaveConversation(); }
  Conversation(const Conversation&) = delete;
  Conversation& operator=(const Conversation&) = delete;

  // false: another program kept the keyboard past the give-up time; every transaction inside
  // fails with kBusy without sending anything.
  bool held() const { return m_held; }

 private:
  Link& m_link;
  bool m_held;
};

}  // namespace tessaron::link
