#include "link/commands.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "base/result.h"

namespace tessaron::link {

Status CommandSet::Exchange(const Report& request, Report* reply) {
  Report answer{};
  size_t received = 0;
  Status result =
      m_link.Transact(request.data(), request.size(), answer.data(), answer.size(), &received);
  if (m_observer) m_observer();
  if (!result.ok()) return result;
  if (const Reason status = MapReplyStatus(answer.data()); status != Reason::kOk) return status;
  if (reply != nullptr) *reply = answer;
  return Reason::kOk;
}

Status CommandSet::Chunked(uint8_t command, uint32_t base, uint8_t* read_to,
                           const uint8_t* write_from, size_t size) {
  if (m_stop && m_stop()) return Reason::kNoDevice;
  // A block half of one program's and half of another's is worse than either.
  const Conversation whole(m_link);
  for (size_t off = 0; off < size; off += kMaxPayload) {
    const size_t chunk = off + kMaxPayload < size ? kMaxPayload : size - off;
    const auto offset = static_cast<uint16_t>(base + off);
    const Report request = BuildRequest(command, static_cast<uint8_t>(chunk), offset,
                                        write_from != nullptr ? write_from + off : nullptr,
                                        write_from != nullptr ? chunk : 0);
    Report reply{};
    Status result = Exchange(request, &reply);
    if (!result.ok()) return result;
    if (read_to != nullptr) std::memcpy(read_to + off, reply.data() + field::kPayload, chunk);
  }
  return Reason::kOk;
}

Status CommandSet::BeginAccess() { return Exchange(BuildRequest(kCmdBeginAccess, 0, 0), nullptr); }

Status CommandSet::EndAccess() {
  m_link.clock().SleepFor(kEndAccessDelay);
  return Exchange(BuildRequest(kCmdEndAccess, 0, 0), nullptr);
}

Status CommandSet::ReadDeviceBlock(uint8_t* destination) {
  Report reply{};
  Status result = Exchange(BuildRequest(kCmdReadDeviceBlock, kDeviceBlockSize, 0), &reply);
  if (result.ok()) std::memcpy(destination, reply.data() + field::kPayload, kDeviceBlockSize);
  return result;
}

Status CommandSet::WriteDeviceBlock(const uint8_t* block) {
  return Exchange(BuildRequest(kCmdWriteDeviceBlock, kDeviceBlockSize, 0, block, kDeviceBlockSize),
                  nullptr);
}

Status CommandSet::ReadSettings(uint8_t* destination, int length, uint16_t offset) {
  Report reply{};
  const auto len = static_cast<uint8_t>(std::clamp(length, 0, static_cast<int>(kMaxPayload)));
  Status result = Exchange(BuildRequest(kCmdReadSettings, len, offset), &reply);
  if (result.ok()) std::memcpy(destination, reply.data() + field::kPayload, kMaxPayload);
  return result;
}

Status CommandSet::WriteSettings(const uint8_t* data, int length, uint16_t offset) {
  const auto len = static_cast<uint8_t>(std::clamp(length, 0, static_cast<int>(kMaxPayload)));
  return Exchange(BuildRequest(kCmdWriteSettings, len, offset, data, len), nullptr);
}

Status CommandSet::ReadKeyBlock(uint8_t* destination, int block) {
  if (block < 0 || block >= kKeyBlockCount) return Reason::kBadBlock;
  return Chunked(kCmdReadKeyBlock, static_cast<uint32_t>(block) * kKeyBlockSize, destination,
                 nullptr, kKeyBlockSize);
}

Status CommandSet::WriteKeyBlock(const uint8_t* data, int block) {
  if (block < 0 || block >= kKeyBlockCount) return Reason::kBadBlock;
  return Chunked(kCmdWriteKeyBlock, static_cast<uint32_t>(block) * kKeyBlockSize, nullptr, data,
                 kKeyBlockSize);
}

Status CommandSet::ReadMacroArea(uint8_t* destination, size_t size) {
  return Chunked(kCmdReadMacroArea, 0, destination, nullptr, size);
}

Status CommandSet::WriteMacroArea(const uint8_t* data, size_t size) {
  return Chunked(kCmdWriteMacroArea, 0, nullptr, data, size);
}

Status CommandSet::ReadDefaultKeyBlock(uint8_t* destination) {
  return Chunked(kCmdReadDefaultKeyBlock, 0, destination, nullptr, kKeyBlockSize);
}

namespace {
uint16_t KeyColourOffset(int first_key, int profile) {
  return static_cast<uint16_t>(profile * static_cast<int>(kKeyColourSlot) + first_key * 3);
}
}  // namespace

Status CommandSet::ReadKeyColours(uint8_t* destination, int length, int first_key, int profile) {
  Report reply{};
  const auto len = static_cast<uint8_t>(std::clamp(length, 0, static_cast<int>(kMaxPayload)));
  Status result =
      Exchange(BuildRequest(kCmdReadKeyColours, len, KeyColourOffset(first_key, profile)), &reply);
  if (result.ok()) std::memcpy(destination, reply.data() + field::kPayload, kMaxPayload);
  return result;
}

Status CommandSet::WriteKeyColours(const uint8_t* data, int length, int first_key, int profile) {
  const auto len = static_cast<uint8_t>(std::clamp(length, 0, static_cast<int>(kMaxPayload)));
  return Exchange(
      BuildRequest(kCmdWriteKeyColours, len, KeyColourOffset(first_key, profile), data, len),
      nullptr);
}

Status CommandSet::EnterBootMode() {
  Report report{};
  report[field::kReportId] = kCommandReportId;
  report[field::kCommand] = kCmdEnterBootMode;
  report[field::kLength] = kCmdEnterBootMode;
  const int sent = m_link.SendWithoutReply(report.data(), report.size());
  if (sent == 1) return Reason::kOk;
  return {Reason::kSendRefused, "transport result " + std::to_string(sent)};
}

}  // namespace tessaron::link
