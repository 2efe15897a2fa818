#include "ui/widgets/settings_store.h"

namespace tessaron::ui {

namespace {
QString Utf8(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}
}  // namespace

std::unique_ptr<SettingsStore> SettingsStore::Application() {
  return std::make_unique<SettingsStore>(
      std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                  QStringLiteral("Tessaron_Halvane"), QStringLiteral("tessaron")));
}

std::unique_ptr<SettingsStore> SettingsStore::ProgramKey() {
#ifdef Q_OS_WIN
  return std::make_unique<SettingsStore>(std::make_unique<QSettings>(
      QStringLiteral("HKEY_CURRENT_USER\\Software\\Brellan"), QSettings::NativeFormat));
#else
  return std::make_unique<SettingsStore>(std::make_unique<QSettings>(
      QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Brellan")));
#endif
}

SettingsStore::SettingsStore(std::unique_ptr<QSettings> settings)
    : m_settings(std::move(settings)) {}

QVariant SettingsStore::Read(const QString& key) const {
  std::lock_guard lock(m_mutex);
  return m_settings->value(key);
}

bool SettingsStore::Write(const QString& key, const QVariant& value) {
  std::lock_guard lock(m_mutex);
  m_settings->setValue(key, value);
  m_settings->sync();
  return m_settings->status() == QSettings::NoError;
}

QString SettingsStore::Key(std::string_view section, std::string_view name) {
  return section.empty() ? Utf8(name) : Utf8(section) + QLatin1Char('/') + Utf8(name);
}

}  // namespace tessaron::ui
