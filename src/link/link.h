#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "base/clock.h"
#include "base/result.h"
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
// Transactions are serialised by one mutex, so two threads can never take each other's replies.
class Link final : public TransportSink {
 public:
  static constexpr Millis kReplyTimeout{300};
  static constexpr Millis kRetryPause{10};
  static constexpr Millis kStaleWait{301};
  static constexpr int kAttempts = 3;

  Link(Transport& transport, Clock& clock);
  ~Link() override;
  Link(const Link&) = delete;
  Link& operator=(const Link&) = delete;

  // Returns once no callback is inside the previous listener, so that it may be destroyed. The
  // listener's calls must not wait for the thread that calls this.
  void SetListener(LinkListener* listener);

  // kOk, kNoDevice, kSendRefused or kNoReply; on kOk the reply buffer holds the reply and
  // *received its length (cut to the capacity). A device count of 0 arriving while it waits ends
  // it at once with kNoDevice. Never shows anything.
  Status Transact(const uint8_t* request, size_t request_size, uint8_t* reply, size_t capacity,
                  size_t* received);
  // Sends one report without waiting; the transport's result unchanged (> 0 sent).
  int SendWithoutReply(const uint8_t* request, size_t request_size);

  int DeviceCount() { return m_transport.DeviceCount(); }
  // Control reports that no request took: dropped while nobody waited, or drained before a request.
  uint64_t lateReplies() const { return m_lateReplies.load(); }
  Transport& transport() { return m_transport; }
  Clock& clock() { return m_clock; }

  // TransportSink, on the transport's thread.
  void OnControlReport(const uint8_t* data, size_t size) override;
  void OnConsumerCode(uint16_t code) override;
  void OnDeviceCountChanged(uint32_t count) override;

 private:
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

  void ClearAwaiting();
};

}  // namespace tessaron::link
