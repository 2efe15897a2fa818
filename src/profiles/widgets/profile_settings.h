#pragma once

#include <QSettings>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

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

// The section "PROFILES" of the application settings over QSettings in the native format.
class QtProfileSettings final : public ProfileSettings {
 public:
  static constexpr char kOrganisation[] = "Tessaron_Halvane";
  static constexpr char kApplication[] = "tessaron";
  static constexpr char kSection[] = "PROFILES";

  QtProfileSettings();
  // For tests and other stores: the values go into `settings`' group "PROFILES".
  explicit QtProfileSettings(std::unique_ptr<QSettings> settings);

  bool WriteString(std::string_view name, std::string_view value) override;

 private:
  std::mutex m_mutex;  // QSettings objects are not thread-safe
  std::unique_ptr<QSettings> m_settings;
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
