#include "vkbd/model/device_model.h"

#include <algorithm>
#include <cstring>

#include "keys/default_key_map.h"
#include "lighting/default_record.h"
#include "link/protocol.h"

namespace tessaron::vkbd {

namespace {

constexpr size_t kCommandByte = 3;
constexpr size_t kLengthByte = 4;
constexpr size_t kStatusByte = 7;
constexpr size_t kPayload = 8;
constexpr size_t kMaxPayload = 56;
constexpr uint8_t kReportId = 4;
constexpr uint8_t kBootCommand = 0xEE;
constexpr size_t kActiveProfile = 10;
constexpr size_t kCapacity = 11;
constexpr size_t kEffects = 12;
constexpr size_t kRecordSize = 42;

uint16_t Checksum(const Report& report) {
  uint32_t sum = 0;
  for (size_t i = kCommandByte; i < report.size(); ++i) sum += report[i];
  return static_cast<uint16_t>(sum);
}

// The memory a command addresses, and whether it may be written.
struct Range {
  uint8_t* data;
  size_t size;
  bool writable;
  bool read;
};

}  // namespace

Memories Memories::Factory() {
  Memories m;
  m.device_block[kActiveProfile] = 0;
  m.device_block[kCapacity] = kDefaultCapacityUnits;
  for (uint8_t id = 1; id <= 18; ++id) m.device_block[kEffects + id - 1] = id;
  m.device_block[kEffects + 18] = 20;
  for (size_t p = 0; p < 3; ++p) {
    std::copy(lighting::kDefaultLightingRecord.begin(), lighting::kDefaultLightingRecord.end(),
              m.settings.begin() + static_cast<std::ptrdiff_t>(p * kRecordSize));
  }
  const auto& map = keys::BuiltInDefaultKeyMap();
  std::copy_n(map.begin(), kKeyBlockSize, m.default_key_block.begin());
  for (size_t b = 0; b < 3; ++b) {
    std::copy_n(map.begin(), kKeyBlockSize,
                m.key_blocks.begin() + static_cast<std::ptrdiff_t>(b * kKeyBlockSize));
  }
  m.macro_area.assign(static_cast<size_t>(kDefaultCapacityUnits) * 128, 0);
  // Every key red, as a fresh user mode shows it.
  for (size_t p = 0; p < 4; ++p) {
    for (size_t k = 0; k < 126; ++k) m.key_colours[p * 512 + k * 3] = 0xFF;
  }
  return m;
}

DeviceModel::DeviceModel() : DeviceModel(Memories::Factory()) {}

DeviceModel::DeviceModel(Memories memories) : m_memories(std::move(memories)) {}

void DeviceModel::SetListener(DeviceModelListener* listener) {
  std::lock_guard lock(m_mutex);
  m_listener = listener;
}

std::optional<Report> DeviceModel::HandleReport(const uint8_t* data, size_t size) {
  Report request{};
  std::memcpy(request.data(), data, std::min(size, request.size()));
  std::unique_lock lock(m_mutex);
  if (!m_plugged) return std::nullopt;
  if (ArmAimedFault(request[kCommandByte])) {
    m_plugged = false;
    DeviceModelListener* listener = m_listener;
    lock.unlock();
    if (listener != nullptr) listener->OnPluggedChanged(false);
    return std::nullopt;
  }
  if (request[0] == kReportId && request[kCommandByte] == kBootCommand &&
      request[kLengthByte] == kBootCommand) {
    m_bootMode = true;
    return std::nullopt;
  }
  Report reply{};
  reply[0] = kReportId;
  std::memcpy(reply.data() + kCommandByte, request.data() + kCommandByte, kPayload - kCommandByte);
  uint8_t status;
  if (m_busy > 0) {
    --m_busy;
    status = m_busyStatus;
  } else if (m_wrong > 0) {
    --m_wrong;
    status = kStatusOk;
    reply[kCommandByte] = static_cast<uint8_t>(request[kCommandByte] ^ 0x80);
  } else {
    status = Execute(request, reply);
    if (m_drop > 0) {
      --m_drop;
      return std::nullopt;
    }
  }
  reply[kStatusByte] = status;
  const uint16_t sum = Checksum(reply);
  reply[1] = static_cast<uint8_t>(sum);
  reply[2] = static_cast<uint8_t>(sum >> 8);
  return reply;
}

uint8_t DeviceModel::Execute(const Report& request, Report& reply) {
  if (request[0] != kReportId) return kStatusRefused;
  if ((request[1] | (request[2] << 8)) != Checksum(request)) return kStatusRefused;
  const size_t length = request[kLengthByte];
  const size_t offset = static_cast<size_t>(request[5] | (request[6] << 8));
  if (length > kMaxPayload) return kStatusRefused;

  Memories& m = m_memories;
  Range range{nullptr, 0, false, false};
  switch (request[kCommandByte]) {
    case link::kCmdBeginAccess:
    case link::kCmdEndAccess:
      return kStatusOk;
    case link::kCmdReadDeviceBlock:
      range = {m.device_block.data(), m.device_block.size(), false, true};
      break;
    case link::kCmdWriteDeviceBlock:
      range = {m.device_block.data(), m.device_block.size(), true, false};
      break;
    case link::kCmdReadSettings:
      range = {m.settings.data(), m.settings.size(), false, true};
      break;
    case link::kCmdWriteSettings:
      range = {m.settings.data(), m.settings.size(), true, false};
      break;
    case link::kCmdReadKeyBlock:
      range = {m.key_blocks.data(), m.key_blocks.size(), false, true};
      break;
    case link::kCmdWriteKeyBlock:
      range = {m.key_blocks.data(), m.key_blocks.size(), true, false};
      break;
    case link::kCmdReadMacroArea:
      range = {m.macro_area.data(), m.macro_area.size(), false, true};
      break;
    case link::kCmdWriteMacroArea:
      range = {m.macro_area.data(), m.macro_area.size(), true, false};
      break;
    case link::kCmdReadDefaultKeyBlock:
      range = {m.default_key_block.data(), m.default_key_block.size(), false, true};
      break;
    case link::kCmdReadKeyColours:
      range = {m.key_colours.data(), m.key_colours.size(), false, true};
      break;
    case link::kCmdWriteKeyColours:
      range = {m.key_colours.data(), m.key_colours.size(), true, false};
      break;
    default:
      return kStatusRefused;
  }
  if (offset + length > range.size) return kStatusRefused;
  if (range.writable) {
    std::memcpy(range.data + offset, request.data() + kPayload, length);
    if (request[kCommandByte] == link::kCmdWriteDeviceBlock) {
      // The capacity byte describes the flash; the host cannot grow it.
      m.device_block[kCapacity] = static_cast<uint8_t>(m.macro_area.size() / 128);
    }
  } else if (range.read) {
    std::memcpy(reply.data() + kPayload, range.data + offset, length);
  }
  return kStatusOk;
}

void DeviceModel::HandleBankReport(const uint8_t* data, size_t size) {
  std::lock_guard lock(m_mutex);
  if (size >= 2 && data[0] == 0x05) m_led = data[1];
}

void DeviceModel::Notify(uint16_t code) {
  DeviceModelListener* listener;
  {
    std::lock_guard lock(m_mutex);
    if (!m_plugged) return;
    listener = m_listener;
  }
  if (listener != nullptr) listener->OnConsumerCode(code);
}

void DeviceModel::PressProfile(int profile) {
  {
    std::lock_guard lock(m_mutex);
    m_memories.device_block[kActiveProfile] = static_cast<uint8_t>(std::clamp(profile, 0, 3));
  }
  Notify(kCodeProfileSwitched);
}

void DeviceModel::PressLighting() {
  {
    std::lock_guard lock(m_mutex);
    const uint8_t profile = m_memories.device_block[kActiveProfile];
    if (profile < 3) {
      // Step to the next effect the keyboard lists, as its lighting key does.
      std::vector<uint8_t> effects;
      for (size_t i = kEffects; i < m_memories.device_block.size(); ++i) {
        if (m_memories.device_block[i] != 0) effects.push_back(m_memories.device_block[i]);
      }
      uint8_t& effect = m_memories.settings[profile * kRecordSize];
      if (!effects.empty()) {
        auto it = std::find(effects.begin(), effects.end(), effect);
        effect = (it == effects.end() || it + 1 == effects.end()) ? effects.front() : *(it + 1);
      }
    }
  }
  Notify(kCodeLightingChanged);
}

void DeviceModel::PressData() { Notify(kCodeDataChanged); }
void DeviceModel::PressBank() { Notify(kCodeBankToggle); }
void DeviceModel::PressTray(bool on) { Notify(on ? kCodeTrayOn : kCodeTrayOff); }

void DeviceModel::SetPlugged(bool plugged) {
  DeviceModelListener* listener;
  {
    std::lock_guard lock(m_mutex);
    if (m_plugged == plugged) return;
    m_plugged = plugged;
    listener = m_listener;
  }
  if (listener != nullptr) listener->OnPluggedChanged(plugged);
}

void DeviceModel::DropReplies(int count) {
  std::lock_guard lock(m_mutex);
  m_drop = std::max(count, 0);
}

void DeviceModel::AnswerBusy(int count, uint8_t status) {
  std::lock_guard lock(m_mutex);
  m_busy = std::max(count, 0);
  m_busyStatus = status;
}

void DeviceModel::EchoWrongCommand(int count) {
  std::lock_guard lock(m_mutex);
  m_wrong = std::max(count, 0);
}

void DeviceModel::AimFault(const AimedFault& fault) {
  std::lock_guard lock(m_mutex);
  m_aim = fault;
  m_aim->nth = std::max(fault.nth, 1);
  m_aim->count = std::max(fault.count, 0);
  m_aimSeen = 0;
}

bool DeviceModel::ArmAimedFault(uint8_t command) {
  if (!m_aim || m_aim->command != command || ++m_aimSeen < m_aim->nth) return false;
  const AimedFault fault = *m_aim;
  m_aim.reset();
  switch (fault.kind) {
    case FaultKind::kDrop:
      m_drop = fault.count;
      break;
    case FaultKind::kBusy:
      m_busy = fault.count;
      m_busyStatus = fault.status;
      break;
    case FaultKind::kWrong:
      m_wrong = fault.count;
      break;
    case FaultKind::kUnplug:
      return true;
  }
  return false;
}

void DeviceModel::ClearFaults() {
  std::lock_guard lock(m_mutex);
  m_drop = m_busy = m_wrong = 0;
  m_aim.reset();
}

bool DeviceModel::plugged() const {
  std::lock_guard lock(m_mutex);
  return m_plugged;
}

bool DeviceModel::boot_mode() const {
  std::lock_guard lock(m_mutex);
  return m_bootMode;
}

uint8_t DeviceModel::led_state() const {
  std::lock_guard lock(m_mutex);
  return m_led;
}

Memories DeviceModel::memories() const {
  std::lock_guard lock(m_mutex);
  return m_memories;
}

void DeviceModel::SetMemories(Memories memories) {
  std::lock_guard lock(m_mutex);
  m_memories = std::move(memories);
}

}  // namespace tessaron::vkbd
