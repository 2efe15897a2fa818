#pragma once

#include <map>
#include <string>
#include <string_view>

#include "ui/widgets/settings_store.h"

namespace tessaron::profiles {

// The application settings section "PROFILES" as far as the profile list needs it.
class ProfileSettings {
 public:
  virtual ~ProfileSettings() = default;
  // Stores a text value under `name`; false when it could not be stored.
  virtual bool WriteString(std::string_view name, std::string_view value) = 0;
};

// "PROFILE" and the number in two digits at least: PROFILE00, PROFILE01, ...
std::string ProfileValueName(int number);

// The section "PROFILES" of the application's settings store.
class QtProfileSettings final : public ProfileSettings {
 public:
  static constexpr std::string_view kSection = "PROFILES";

  explicit QtProfileSettings(ui::SettingsStore& store) : m_store(store) {}

  bool WriteString(std::string_view name, std::string_view value) override;

 private:
  ui::SettingsStore& m_store;
};

// Keeps the values in memory.
class MemoryProfileSettings final : public ProfileSettings {
 public:
  std::map<std::string, std::string, std::less<>> values;
  bool WriteString(std::string_view name, std::string_view value) override {
    values[std::string(name)] = std::string(value);
    return true;
  }
};

}  // namespace tessaron::profiles
