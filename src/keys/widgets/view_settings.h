#pragma once

#include <string>
#include <string_view>

#include "keys/view_settings.h"
#include "ui/widgets/settings_store.h"

namespace tessaron::keys {

// Section "PROFILES" of the application's settings store.
class QtViewSettings final : public ViewSettings {
 public:
  static constexpr std::string_view kSection = "PROFILES";

  explicit QtViewSettings(ui::SettingsStore& store) : m_store(store) {}

  std::string Read(std::string_view name, std::string_view fallback) const override;
  void Write(std::string_view name, std::string_view value) override;

 private:
  ui::SettingsStore& m_store;
};

}  // namespace tessaron::keys
