#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

namespace tessaron::vkbd {

using Report = std::array<uint8_t, 64>;

// The keyboard's memories, as its flash holds them.
struct Memories {
  static constexpr size_t kDeviceBlockSize = 44;
  static constexpr size_t kSettingsSize = 512;
  static constexpr size_t kKeyBlockSize = 378;
  static constexpr size_t kKeyBlocksSize = 3 * kKeyBlockSize;
  static constexpr size_t kKeyColoursSize = 4 * 512;
  static constexpr uint8_t kDefaultCapacityUnits = 255;

  std::array<uint8_t, kDeviceBlockSize> device_block{};
  std::array<uint8_t, kSettingsSize> settings{};
  std::array<uint8_t, kKeyBlocksSize> key_blocks{};
  std::array<uint8_t, kKeyBlockSize> default_key_block{};
  std::vector<uint8_t> macro_area;  // capacity bytes: device block byte 11 x 128
  std::array<uint8_t, kKeyColoursSize> key_colours{};

  // A keyboard fresh from the factory: profile 0 active, capacity 255 units, effects 1..18 and
  // 20, the default lighting record in each profile, the default key map in every key block.
  static Memories Factory();
  bool operator==(const Memories&) const = default;
};

// Unsolicited traffic of the keyboard.
class DeviceModelListener {
 public:
  virtual ~DeviceModelListener() = default;
  virtual void OnConsumerCode(uint16_t code) = 0;
  virtual void OnPluggedChanged(bool plugged) = 0;
};

// Consumer codes the keyboard sends by itself.
enum ConsumerCode : uint16_t {
  kCodeBankToggle = 0x02FF,
  kCodeLightingChanged = 0x0401,
  kCodeProfileSwitched = 0x0402,
  kCodeDataChanged = 0x0403,
  kCodeTrayOff = 0x1810,
  kCodeTrayOn = 0x1811,
};

// The keyboard's side of the protocol. Thread-safe; listeners are called without the lock held.
class DeviceModel {
 public:
  static constexpr uint8_t kStatusOk = 0x00;
  static constexpr uint8_t kStatusBusy = 0xFF;
  static constexpr uint8_t kStatusRefused = 0xFE;

  DeviceModel();
  explicit DeviceModel(Memories memories);

  void SetListener(DeviceModelListener* listener);

  // One output report from the host (report id first). The reply, or nullopt when the keyboard
  // sends none (unplugged, a dropped reply, the boot-mode request). A bad request (report id,
  // checksum, length, bounds, unknown command) is answered with status 0xFE and changes nothing.
  std::optional<Report> HandleReport(const uint8_t* data, size_t size);
  // The 2-byte bank report on the LED collection.
  void HandleBankReport(const uint8_t* data, size_t size);

  // What a person does on the keyboard.
  void PressProfile(int profile);  // 0..2, or 3 for the default mode
  void PressLighting();            // next effect of the active profile
  void PressData();
  void PressBank();
  void PressTray(bool on);
  void SetPlugged(bool plugged);

  // Faults for tests; each counts down per request.
  void DropReplies(int count);
  void AnswerBusy(int count, uint8_t status = kStatusBusy);
  void EchoWrongCommand(int count);
  // A fault held back until the nth request (1-based, counted from now) that carries the given
  // command byte; from that request on it behaves as the plain faults above for `count`
  // requests of any command, so count 3 defeats every attempt of one transaction. kUnplug
  // detaches the keyboard at that request, which goes unanswered.
  enum class FaultKind : uint8_t { kDrop, kBusy, kWrong, kUnplug };
  struct AimedFault {
    FaultKind kind = FaultKind::kDrop;
    uint8_t command = 0;
    int nth = 1;
    int count = 1;
    uint8_t status = kStatusBusy;
  };
  void AimFault(const AimedFault& fault);
  void ClearFaults();  // the aimed one too

  bool plugged() const;
  bool boot_mode() const;
  uint8_t led_state() const;
  Memories memories() const;
  void SetMemories(Memories memories);

 private:
  mutable std::mutex m_mutex;
  Memories m_memories;
  DeviceModelListener* m_listener = nullptr;
  bool m_plugged = true;
  bool m_bootMode = false;
  uint8_t m_led = 0x02;
  int m_drop = 0;
  int m_busy = 0;
  uint8_t m_busyStatus = kStatusBusy;
  int m_wrong = 0;
  std::optional<AimedFault> m_aim;
  int m_aimSeen = 0;

  // Executes a checked request; the reply status.
  uint8_t Execute(const Report& request, Report& reply);
  // Counts the request against the aimed fault and arms it when its turn comes; true when the
  // keyboard is to be unplugged now. Caller holds m_mutex.
  bool ArmAimedFault(uint8_t command);
  void Notify(uint16_t code);
};

}  // namespace tessaron::vkbd
