#include "base/environment.h"

#include <cstdlib>

namespace tessaron {

std::optional<std::string> RealEnvironment(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::string(value);
}

}  // namespace tessaron
