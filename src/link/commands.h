#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "link/link.h"
#include "link/protocol.h"

namespace tessaron::link {

// Every request the program sends. Each returns the first failure unchanged (kNoDevice,
// kSendRefused, kNoReply, kBusy, kRefused, kBadBlock) or kOk; reads copy only on kOk (a chunked
// read keeps the chunks copied before a failure). None retries above the transaction, none shows
// anything.
class CommandSet {
 public:
  static constexpr Millis kEndAccessDelay{10};

  explicit CommandSet(Link& link) : m_link(link) {}

  Status BeginAccess();
  Status EndAccess();                             // sleeps 10 ms before it sends
  Status ReadDeviceBlock(uint8_t* destination);   // 44 bytes
  Status WriteDeviceBlock(const uint8_t* block);  // 44 bytes
  Status ReadSettings(uint8_t* destination, int length, uint16_t offset);  // copies 56 bytes
  Status WriteSettings(const uint8_t* data, int length, uint16_t offset);
  Status ReadKeyBlock(uint8_t* destination, int block);  // 378 bytes
  Status WriteKeyBlock(const uint8_t* data, int block);  // 378 bytes
  Status ReadMacroArea(uint8_t* destination, size_t size);
  Status WriteMacroArea(const uint8_t* data, size_t size);
  Status ReadDefaultKeyBlock(uint8_t* destination);  // 378 bytes
  // Colours of keys from first_key on, in the slot of the given profile (0..3).
  Status ReadKeyColours(uint8_t* destination, int length, int first_key, int profile);  // copies 56
  Status WriteKeyColours(const uint8_t* data, int length, int first_key, int profile);
  // Sent once without waiting and without checksum; kSendRefused unless the transport said 1.
  Status EnterBootMode();

  // Called after every report exchanged, for progress indications of long transfers.
  void SetReportObserver(std::function<void()> observer) { m_observer = std::move(observer); }
  // While it holds, no block of several reports is started (no device): a program that is going
  // away finishes the block in hand and starts no other, so no block is left half written.
  void SetStopCheck(std::function<bool()> stop) { m_stop = std::move(stop); }

  Link& link() { return m_link; }

 private:
  Link& m_link;
  std::function<void()> m_observer;
  std::function<bool()> m_stop;

  // One transaction and the status mapping; the reply is copied to *reply on kOk.
  Status Exchange(const Report& request, Report* reply);
  Status Chunked(uint8_t command, uint32_t base, uint8_t* read_to, const uint8_t* write_from,
                 size_t size);
};

}  // namespace tessaron::link
