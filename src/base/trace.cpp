#include "base/trace.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace tessaron {

bool TraceEnabled() {
  static const bool enabled = [] {
    const char* value = std::getenv("TESSARON_TRACE");
    return value != nullptr && std::strcmp(value, "0") != 0 && *value != '\0';
  }();
  return enabled;
}

void TraceReport(const char* direction, const uint8_t* data, size_t size) {
  if (!TraceEnabled()) return;
  char line[3 * 64 + 32];
  int used = std::snprintf(line, sizeof line, "tessaron.link %s", direction);
  for (size_t i = 0; i < size && i < 64 && used < static_cast<int>(sizeof line) - 4; ++i) {
    used += std::snprintf(line + used, sizeof line - static_cast<size_t>(used), " %02x", data[i]);
  }
  std::fprintf(stderr, "%s\n", line);
}

}  // namespace tessaron
