#include "profiles/widgets/profile_settings.h"

#include <cstdio>

namespace tessaron::profiles {

std::string ProfileValueName(int number) {
  char name[32];
  std::snprintf(name, sizeof name, "PROFILE%02d", number);
  return name;
}

QtProfileSettings::QtProfileSettings()
    : QtProfileSettings(std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                                    QString::fromLatin1(kOrganisation),
                                                    QString::fromLatin1(kApplication))) {}

QtProfileSettings::QtProfileSettings(std::unique_ptr<QSettings> settings)
    : m_settings(std::move(settings)) {}

bool QtProfileSettings::WriteString(std::string_view name, std::string_view value) {
  std::lock_guard lock(m_mutex);
  m_settings->beginGroup(QString::fromLatin1(kSection));
  m_settings->setValue(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())),
                       QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size())));
  m_settings->endGroup();
  m_settings->sync();
  return m_settings->status() == QSettings::NoError;
}

}  // namespace tessaron::profiles
