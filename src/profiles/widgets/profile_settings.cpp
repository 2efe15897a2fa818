#include "profiles/widgets/profile_settings.h"

#include <cstdio>

namespace tessaron::profiles {

std::string ProfileValueName(int number) {
  char name[32];
  std::snprintf(name, sizeof name, "PROFILE%02d", number);
  return name;
}

bool QtProfileSettings::WriteString(std::string_view name, std::string_view value) {
  return m_store.Write(ui::SettingsStore::Key(kSection, name),
                       QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size())));
}

}  // namespace tessaron::profiles
