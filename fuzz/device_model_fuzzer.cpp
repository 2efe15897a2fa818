// The virtual keyboard's request handler: a run of requests (most made well formed, some raw),
// faults and key presses. Every reply is framed and summed right; a request that is refused, or
// that only reads, changes nothing; a read returns the memory it names.

#include <array>
#include <cstring>
#include <optional>

#include "fuzz_support.h"
#include "vkbd/model/device_model.h"

namespace tessaron::vkbd {
namespace {

using fuzz::ByteReader;

constexpr uint8_t kReportId = 4;

uint16_t Sum(const uint8_t* report) {
  uint32_t sum = 0;
  for (size_t i = 3; i < 64; ++i) sum += report[i];
  return static_cast<uint16_t>(sum);
}

// The memory a read command shows, as the protocol defines it.
const uint8_t* ReadSource(const Memories& m, uint8_t command, size_t* size) {
  switch (command) {
    case 0x03:
      *size = m.device_block.size();
      return m.device_block.data();
    case 0x05:
      *size = m.settings.size();
      return m.settings.data();
    case 0x07:
      *size = m.key_blocks.size();
      return m.key_blocks.data();
    case 0x09:
      *size = m.macro_area.size();
      return m.macro_area.data();
    case 0x0F:
      *size = m.default_key_block.size();
      return m.default_key_block.data();
    case 0x10:
      *size = m.key_colours.size();
      return m.key_colours.data();
    default:
      return nullptr;
  }
}

void Send(DeviceModel& model, const uint8_t* report, size_t size) {
  const Memories before = model.memories();
  const std::optional<Report> reply = model.HandleReport(report, size);
  const Memories after = model.memories();
  FUZZ_CHECK(after.macro_area.size() == before.macro_area.size());
  FUZZ_CHECK(after.device_block[11] == before.device_block[11]);
  if (!reply) return;
  const Report& r = *reply;
  FUZZ_CHECK(r[0] == kReportId);
  FUZZ_CHECK((r[1] | (r[2] << 8)) == Sum(r.data()));
  std::array<uint8_t, 64> request{};
  std::memcpy(request.data(), report, std::min<size_t>(size, 64));
  if (r[7] != DeviceModel::kStatusOk || r[3] != request[3]) {
    FUZZ_CHECK(after == before);  // refused, busy or a wrong echo: nothing happened
    return;
  }
  FUZZ_CHECK(std::memcmp(r.data() + 3, request.data() + 3, 4) == 0);
  size_t area = 0;
  if (const uint8_t* source = ReadSource(before, request[3], &area)) {
    FUZZ_CHECK(after == before);
    const size_t length = request[4];
    const size_t offset = request[5] | (request[6] << 8);
    FUZZ_CHECK(offset + length <= area);
    FUZZ_CHECK(std::memcmp(r.data() + 8, source + offset, length) == 0);
  }
}

}  // namespace
}  // namespace tessaron::vkbd

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tessaron;
  using namespace tessaron::vkbd;
  static const Memories factory = Memories::Factory();
  DeviceModel model(factory);
  ByteReader in(data, size);
  for (int steps = 0; !in.empty() && steps < 256; ++steps) {
    switch (in.Byte() % fuzz::kStepCount) {
      case fuzz::kStepRequest: {
        std::array<uint8_t, 64> report{};
        report[0] = kReportId;
        in.Copy(report.data() + 3, fuzz::kRequestBody);
        const uint16_t sum = Sum(report.data());
        report[1] = static_cast<uint8_t>(sum);
        report[2] = static_cast<uint8_t>(sum >> 8);
        Send(model, report.data(), report.size());
        break;
      }
      case fuzz::kStepRaw: {
        std::array<uint8_t, 80> raw{};
        const size_t n = in.Byte() % (raw.size() + 1);
        in.Copy(raw.data(), n);
        Send(model, raw.data(), n);
        break;
      }
      case fuzz::kStepFault: {
        const uint8_t kind = in.Byte() % 4;
        const int count = in.Byte() % 4;
        const uint8_t status = in.Byte() | 1;  // a busy answer is never "done"
        if (kind == 0)
          model.DropReplies(count);
        else if (kind == 1)
          model.AnswerBusy(count, status);
        else if (kind == 2)
          model.EchoWrongCommand(count);
        else
          model.ClearFaults();
        break;
      }
      case fuzz::kStepPerson: {
        const uint8_t action = in.Byte() % 7;
        const uint8_t argument = in.Byte();
        if (action == 0)
          model.PressProfile(argument % 5 - 1);
        else if (action == 1)
          model.PressLighting();
        else if (action == 2)
          model.PressData();
        else if (action == 3)
          model.PressBank();
        else if (action == 4)
          model.PressTray(argument & 1);
        else
          model.SetPlugged(action == 5);
        break;
      }
      case fuzz::kStepBank: {
        std::array<uint8_t, 2> bank{in.Byte(), in.Byte()};
        model.HandleBankReport(bank.data(), bank.size());
        break;
      }
    }
  }
  return 0;
}
