#include "base/trace.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

namespace tessaron::trace {

namespace {

constexpr const char* kNames[kCategoryCount] = {"tessaron.link",     "tessaron.hidserv",
                                                "tessaron.presence", "tessaron.profiles",
                                                "tessaron.lighting", "tessaron.ui"};
constexpr std::string_view kPrefix = "tessaron.";
// Set while the environment has not been read yet.
constexpr uint32_t kUnread = 1u << 31;

std::atomic<uint32_t> g_mask{kUnread};

// Serialises lines from several threads and guards the sink.
std::mutex& SinkMutex() {
  static std::mutex mutex;
  return mutex;
}
Sink& CurrentSink() {
  static Sink sink;
  return sink;
}

uint32_t Mask() {
  uint32_t mask = g_mask.load(std::memory_order_relaxed);
  if (mask & kUnread) {
    uint32_t expected = mask;
    g_mask.compare_exchange_strong(expected, EnvironmentCategories());
    mask = g_mask.load(std::memory_order_relaxed);
  }
  return mask;
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

void Emit(Category category, std::string_view line) {
  std::lock_guard lock(SinkMutex());
  if (const Sink& sink = CurrentSink()) {
    sink(category, line);
    return;
  }
  std::fprintf(stderr, "%s: %.*s\n", CategoryName(category), static_cast<int>(line.size()),
               line.data());
}

}  // namespace

const char* CategoryName(Category category) {
  const auto index = static_cast<size_t>(category);
  return index < kCategoryCount ? kNames[index] : "tessaron";
}

uint32_t ParseCategories(const char* value) {
  if (value == nullptr) return 0;
  const std::string_view all = Trim(value);
  if (all.empty() || all == "0") return 0;
  if (all == "1" || all == "all" || all == "*") return kAllCategories;
  uint32_t mask = 0;
  std::string_view rest = all;
  while (!rest.empty()) {
    const size_t comma = rest.find(',');
    std::string_view name = Trim(rest.substr(0, comma));
    rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
    if (name.substr(0, kPrefix.size()) == kPrefix) name.remove_prefix(kPrefix.size());
    for (int i = 0; i < kCategoryCount; ++i) {
      if (name == std::string_view(kNames[i]).substr(kPrefix.size())) mask |= 1u << i;
    }
  }
  return mask;
}

uint32_t EnvironmentCategories() {
  static const uint32_t mask = ParseCategories(std::getenv("TESSARON_TRACE"));
  return mask;
}

bool Enabled(Category category) { return (Mask() & Bit(category)) != 0; }

void SetEnabled(Category category, bool on) {
  Mask();  // the environment is read first, so it cannot overwrite this later
  if (on) {
    g_mask.fetch_or(Bit(category), std::memory_order_relaxed);
  } else {
    g_mask.fetch_and(~Bit(category), std::memory_order_relaxed);
  }
}

void SetEnabledCategories(uint32_t mask) {
  g_mask.store(mask & kAllCategories, std::memory_order_relaxed);
}

Sink SetSink(Sink sink) {
  std::lock_guard lock(SinkMutex());
  Sink previous = std::move(CurrentSink());
  CurrentSink() = std::move(sink);
  return previous;
}

void Report(Category category, std::string_view direction, const uint8_t* data, size_t size) {
  if (!Enabled(category)) return;
  static constexpr char kHex[] = "0123456789abcdef";
  std::string line(direction);
  line.reserve(direction.size() + 3 * size);
  for (size_t i = 0; i < size; ++i) {
    line += ' ';
    line += kHex[data[i] >> 4];
    line += kHex[data[i] & 0x0F];
  }
  Emit(category, line);
}

void Message(Category category, std::string_view text) {
  if (!Enabled(category)) return;
  Emit(category, text);
}

}  // namespace tessaron::trace
