// The macro image reader: the records rebuilt from an image, and the same bytes read from the
// macro area of a virtual keyboard through the real link. What was rebuilt, written again and
// rebuilt again keeps its actions, cycles and names.

#include <cstring>
#include <optional>
#include <span>
#include <vector>

#include "base/clock.h"
#include "base/result.h"
#include "fuzz_support.h"
#include "keys/english_texts.h"
#include "link/commands.h"
#include "link/link.h"
#include "macros/macro_image.h"
#include "support/fake_transports.h"
#include "vkbd/model/device_model.h"

namespace tessaron::macros {
namespace {

const keys::EnglishTextSource& Texts() {
  static const keys::EnglishTextSource texts;
  return texts;
}

void CheckRecords(const MacroTable& table) {
  FUZZ_CHECK(table.size() <= kMaxMacros);
  for (const MacroRecord& record : table) {
    FUZZ_CHECK(record.action_count <= kMaxActions);
    FUZZ_CHECK(NameLength(record) < kNameUnits);
  }
}

std::optional<MacroTable> WrittenAndReadBack(const MacroTable& table) {
  const auto image = BuildMacroImage(table, /*with_names=*/true);
  if (!image) return std::nullopt;  // more than the 16-bit sizes hold: the writer refuses it
  auto again = RebuildMacroRecords(*image, Texts());
  FUZZ_CHECK(again.has_value());
  FUZZ_CHECK(again->size() == table.size());
  return again;
}

// What was read keeps its cycles, delays, states and names through a write. Key codes are
// compared from the second round on: a usage the key tables do not hold (a keyboard usage in the
// range of the consumer function codes, consumer usage 0) reads as a stand-in key, which is then
// written as that key.
void CheckRoundTrip(const MacroTable& first) {
  const auto second = WrittenAndReadBack(first);
  if (!second) return;
  for (size_t i = 0; i < first.size(); ++i) {
    const MacroRecord& a = first[i];
    const MacroRecord& b = (*second)[i];
    FUZZ_CHECK(a.cycles == b.cycles && a.action_count == b.action_count && a.id == b.id);
    for (size_t j = 0; j < a.action_count; ++j) {
      FUZZ_CHECK(a.actions[j].delay_ms == b.actions[j].delay_ms);
      FUZZ_CHECK(a.actions[j].state == b.actions[j].state);
    }
    if (NameLength(a) != 0) FUZZ_CHECK(Name(a) == Name(b));
  }
  const auto third = WrittenAndReadBack(*second);
  FUZZ_CHECK(third.has_value());
  for (size_t i = 0; i < second->size(); ++i) {
    FUZZ_CHECK(std::memcmp(&(*second)[i], &(*third)[i], sizeof(MacroRecord)) == 0);
  }
}

// The image as the keyboard holds it: read back in chunks over the link from the device model.
void CheckReadFromKeyboard(std::span<const uint8_t> bytes) {
  vkbd::Memories memories = vkbd::Memories::Factory();
  const size_t units = std::clamp<size_t>((bytes.size() + 127) / 128, 1, 255);
  memories.device_block[11] = static_cast<uint8_t>(units);
  memories.macro_area.assign(units * 128, 0);
  std::copy_n(bytes.begin(), std::min(bytes.size(), memories.macro_area.size()),
              memories.macro_area.begin());
  const std::vector<uint8_t> area = memories.macro_area;
  vkbd::DeviceModel model(std::move(memories));
  testing::LoopbackTransport transport(model);
  ManualClock clock;
  link::Link link(transport, clock);
  link::CommandSet commands(link);
  std::vector<uint8_t> image;
  FUZZ_CHECK(ReadMacroImage(commands, area.size(), image).ok());
  FUZZ_CHECK(image.size() <= area.size());
  FUZZ_CHECK(std::equal(image.begin(), image.end(), area.begin()));
  if (const auto table = RebuildMacroRecords(image, Texts())) CheckRecords(*table);
}

}  // namespace
}  // namespace tessaron::macros

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tessaron::macros;
  const std::span<const uint8_t> bytes(data, size);
  if (const auto table = RebuildMacroRecords(bytes, Texts())) {
    CheckRecords(*table);
    CheckRoundTrip(*table);
  }
  CheckReadFromKeyboard(bytes);
  return 0;
}
