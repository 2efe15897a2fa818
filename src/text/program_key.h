#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace tessaron::text {

// The program's own settings key (organisation "Brellan"): 32-bit values by name. The program
// implements it over QSettings; tests and tools over whatever store they like.
class ProgramKey {
 public:
  virtual ~ProgramKey() = default;
  // The stored value; nullopt when it is missing or not a number.
  virtual std::optional<uint32_t> ReadDword(std::string_view name) const = 0;
  // Stores the value; false when it could not be stored.
  virtual bool WriteDword(std::string_view name, uint32_t value) = 0;
};

}  // namespace tessaron::text
