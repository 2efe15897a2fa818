#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "hidserv/hidserv.h"

namespace hidserv {

// Set by Debug(); silent by default.
inline std::atomic<int> g_traceLevel{0};

inline void Trace(const char* direction, const HidServIdentifier& id, const uint8_t* data,
                  size_t size) {
  if (g_traceLevel.load(std::memory_order_relaxed) <= 0) return;
  std::fprintf(stderr, "hidserv %s %04x:%04x", direction, id.usage_page, id.usage);
  for (size_t i = 0; i < size; ++i) std::fprintf(stderr, " %02x", data[i]);
  std::fputc('\n', stderr);
}

inline void TraceMessage(const std::string& text) {
  if (g_traceLevel.load(std::memory_order_relaxed) <= 0) return;
  std::fprintf(stderr, "hidserv %s\n", text.c_str());
}

}  // namespace hidserv
