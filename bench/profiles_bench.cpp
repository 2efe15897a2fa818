// Profile files: validate + load of the largest file beside reading its bytes; a full restore
// against a keyboard that answers after 1 ms beside the same number of bare 1 ms waits.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "base/result.h"
#include "keys/default_key_map.h"
#include "keys/english_texts.h"
#include "link/commands.h"
#include "profiles/keyboard_ops.h"
#include "profiles/profile_file.h"
#include "support/fake_transports.h"
#include "support/scripted_prompter.h"

namespace {

using namespace tessaron;

std::filesystem::path BenchFolder() {
  static const std::filesystem::path folder = [] {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "tessaron-bench-XXXXXX").string();
    return std::filesystem::path(::mkdtemp(pattern.data()));
  }();
  return folder;
}

void FillMacros(profiles::ProfileData& data, int count, int actions) {
  data.macros().resize(static_cast<size_t>(count));
  for (int m = 0; m < count; ++m) {
    macros::MacroRecord& record = data.macros()[static_cast<size_t>(m)];
    std::memset(&record, 0, sizeof record);
    macros::SetName(record, u"Macro " + std::u16string(1, static_cast<char16_t>(u'A' + m % 26)));
    record.id = static_cast<uint16_t>(m + 1);
    record.cycles = 1;
    record.action_count = static_cast<uint16_t>(actions);
    for (int a = 0; a < actions; ++a) {
      record.actions[a] = {static_cast<uint32_t>(10 * (a % 100)),
                           static_cast<uint16_t>(0x10 + a % 40), static_cast<uint16_t>(a % 2)};
    }
  }
}

// 100 macros of 2000 actions and a text in every entry of the first layer.
const std::filesystem::path& LargestFile() {
  static const std::filesystem::path path = [] {
    profiles::ProfileData data;
    FillMacros(data, 100, 2000);
    for (int i = 0; i < keys::kEntriesPerLayer; ++i) {
      keys::KeyEntry{keys::kEntryText, 0, 0, 0, 0}.Write(data.entry_bytes(i));
      data.SetSlotText(i, u"text of the entry");
    }
    const auto file = BenchFolder() / "largest.fwc";
    if (!profiles::WriteProfileFile(data, file).ok()) std::abort();
    return file;
  }();
  return path;
}

void BM_ReadLargestFile(benchmark::State& state) {
  std::vector<uint8_t> bytes;
  for (auto _ : state) {
    if (!profiles::ReadProfileBytes(LargestFile(), bytes).ok()) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(bytes.data());
  }
  state.counters["bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(BM_ReadLargestFile)->Unit(benchmark::kMicrosecond);

// What a restore does before it talks to the keyboard: one read, the header checks, the load
// with its checks into a fresh configuration.
void BM_ValidateAndLoadLargestFile(benchmark::State& state) {
  std::vector<uint8_t> bytes;
  for (auto _ : state) {
    if (!profiles::ReadProfileBytes(LargestFile(), bytes).ok()) state.SkipWithError("read failed");
    if (!profiles::CheckProfileHeader(bytes).empty()) state.SkipWithError("refused");
    profiles::ProfileData data;
    if (!profiles::ParseProfile(bytes, data, nullptr)) state.SkipWithError("refused");
    benchmark::DoNotOptimize(data.macros().data());
  }
}
BENCHMARK(BM_ValidateAndLoadLargestFile)->Unit(benchmark::kMicrosecond);

// The two file operations as separate calls, each reading the file itself.
void BM_ValidateFileThenLoadFile(benchmark::State& state) {
  testing::ScriptedPrompter prompter;
  profiles::ProfileData data;
  for (auto _ : state) {
    if (!profiles::ValidateProfileFile(LargestFile(), prompter).ok())
      state.SkipWithError("refused");
    if (!profiles::LoadProfileFile(LargestFile(), data).ok()) state.SkipWithError("refused");
  }
}
BENCHMARK(BM_ValidateFileThenLoadFile)->Unit(benchmark::kMicrosecond);

// 20 macros of 100 actions (about 8 KB of macro area) and every key of the three layers.
const std::filesystem::path& RestoreFile() {
  static const std::filesystem::path path = [] {
    profiles::ProfileData data;
    FillMacros(data, 20, 100);
    for (int layer = 0; layer < 3; ++layer) {
      for (int i = 1; i < 256; ++i) {
        keys::KeyEntry{keys::kEntryMacro, 0, static_cast<uint32_t>(1 + i % 20), 0, 0}.Write(
            data.entry_bytes(layer * keys::kEntriesPerLayer + i));
      }
    }
    const auto file = BenchFolder() / "restore.fwc";
    if (!profiles::WriteProfileFile(data, file).ok()) std::abort();
    return file;
  }();
  return path;
}

void BM_FullRestore1ms(benchmark::State& state) {
  vkbd::DeviceModel model;
  testing::LoopbackTransport transport(model, Millis{1});
  link::Link link(transport, SystemClock::Instance());
  link::CommandSet commands(link);
  testing::ScriptedPrompter prompter;
  keys::EnglishTextSource english;
  const profiles::KeyboardContext keyboard{commands, keys::BuiltInDefaultKeyMap(), 255 * 128,
                                           prompter, english};
  profiles::ProfileData working;
  profiles::ProfileData download;
  size_t transactions = 0;
  for (auto _ : state) {
    transport.ClearSent();
    const auto outcome =
        profiles::RestoreProfileFile(keyboard, working, download, RestoreFile(), BenchFolder());
    if (outcome.result != profiles::RestoreResult::kDone) state.SkipWithError("restore failed");
    transactions = transport.sent().size();
  }
  state.counters["transactions"] = static_cast<double>(transactions);
}
BENCHMARK(BM_FullRestore1ms)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// The floor of the restore above: its transactions as bare 1 ms waits, plus the 10 ms pause the
// keyboard requires before the end of an access group.
void BM_RestoreFloor1ms(benchmark::State& state) {
  vkbd::DeviceModel model;
  testing::LoopbackTransport probe(model);
  ManualClock clock;
  link::Link link(probe, clock);
  link::CommandSet commands(link);
  testing::ScriptedPrompter prompter;
  keys::EnglishTextSource english;
  const profiles::KeyboardContext keyboard{commands, keys::BuiltInDefaultKeyMap(), 255 * 128,
                                           prompter, english};
  profiles::ProfileData working;
  profiles::ProfileData download;
  profiles::RestoreProfileFile(keyboard, working, download, RestoreFile(), BenchFolder());
  const size_t counted = probe.sent().size();
  for (auto _ : state) {
    for (size_t i = 0; i < counted; ++i) SystemClock::Instance().SleepFor(Millis{1});
    SystemClock::Instance().SleepFor(link::CommandSet::kEndAccessDelay);
  }
  state.counters["transactions"] = static_cast<double>(counted);
}
BENCHMARK(BM_RestoreFloor1ms)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
