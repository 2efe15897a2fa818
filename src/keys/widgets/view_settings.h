#pragma once

#include <QSettings>

#include <memory>
#include <string>
#include <string_view>

#include "keys/view_settings.h"

namespace tessaron::keys {

// Section "PROFILES" of the application settings over QSettings in the native format.
class QtViewSettings final : public ViewSettings {
 public:
  static constexpr char kOrganisation[] = "Tessaron_Halvane";
  static constexpr char kApplication[] = "tessaron";
  static constexpr char kSection[] = "PROFILES";

  QtViewSettings();
  explicit QtViewSettings(std::unique_ptr<QSettings> settings);

  std::string Read(std::string_view name, std::string_view fallback) const override;
  void Write(std::string_view name, std::string_view value) override;

 private:
  std::unique_ptr<QSettings> m_settings;
};

}  // namespace tessaron::keys
