#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

// Protocol and event trace for bug reports, one category per module, silent by default.
// TESSARON_TRACE=1 (or "all") turns every category on; TESSARON_TRACE=link,hidserv only those.
// Lines go to standard error as "tessaron.link: out 07 01 ..." unless a sink is installed (the Qt
// program routes them to QLoggingCategory objects of the same names, so QT_LOGGING_RULES works
// too).
namespace tessaron::trace {

enum class Category : uint8_t { kLink, kHidServ, kPresence, kProfiles, kLighting, kUi };
inline constexpr int kCategoryCount = 6;

constexpr uint32_t Bit(Category category) { return 1u << static_cast<unsigned>(category); }
inline constexpr uint32_t kAllCategories = (1u << kCategoryCount) - 1;

// "tessaron.link", "tessaron.hidserv", ...
const char* CategoryName(Category category);

// The categories a TESSARON_TRACE value names: null, "" and "0" none; "1", "all" and "*" all;
// otherwise a comma-separated list of short ("link") or full ("tessaron.link") names. Unknown
// names are ignored.
uint32_t ParseCategories(const char* value);

// Cheap when off: one relaxed atomic load. The first call reads TESSARON_TRACE.
bool Enabled(Category category);
void SetEnabled(Category category, bool on);
// Replaces the whole set (tests; a program that wants a fixed configuration).
void SetEnabledCategories(uint32_t mask);
// The set TESSARON_TRACE asked for when it was first read.
uint32_t EnvironmentCategories();

// Receives one finished line without the category name, e.g. "out 07 01 00".
using Sink = std::function<void(Category category, std::string_view line)>;
// Installs where lines go (an empty sink: standard error); returns the previous sink.
Sink SetSink(Sink sink);

// A report with its direction ("out", "in"; a collection name may follow, "in consumer"), every
// byte in hex.
void Report(Category category, std::string_view direction, const uint8_t* data, size_t size);
void Message(Category category, std::string_view text);

}  // namespace tessaron::trace
