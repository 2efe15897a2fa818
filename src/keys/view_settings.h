#pragma once

#include <map>
#include <string>
#include <string_view>

// The application settings the keyboard view and the macro editor keep: section "PROFILES",
// values "Flip" and the record-delay option.
namespace tessaron::keys {

class ViewSettings {
 public:
  virtual ~ViewSettings() = default;
  // The stored text, or `fallback` when the value is missing.
  virtual std::string Read(std::string_view name, std::string_view fallback) const = 0;
  virtual void Write(std::string_view name, std::string_view value) = 0;
};

inline constexpr std::string_view kFlipValueName = "Flip";

// Values in memory, for tests and tools.
class MemoryViewSettings final : public ViewSettings {
 public:
  std::map<std::string, std::string, std::less<>> values;
  std::string Read(std::string_view name, std::string_view fallback) const override {
    auto it = values.find(name);
    return it == values.end() ? std::string(fallback) : it->second;
  }
  void Write(std::string_view name, std::string_view value) override {
    values[std::string(name)] = std::string(value);
  }
};

}  // namespace tessaron::keys
