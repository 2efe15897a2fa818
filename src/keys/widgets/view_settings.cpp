#include "keys/widgets/view_settings.h"

namespace tessaron::keys {

namespace {
QString Key(std::string_view name) {
  return QStringLiteral("%1/%2").arg(
      QString::fromLatin1(QtViewSettings::kSection),
      QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
}
}  // namespace

QtViewSettings::QtViewSettings()
    : QtViewSettings(std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                                 QString::fromLatin1(kOrganisation),
                                                 QString::fromLatin1(kApplication))) {}

QtViewSettings::QtViewSettings(std::unique_ptr<QSettings> settings)
    : m_settings(std::move(settings)) {}

std::string QtViewSettings::Read(std::string_view name, std::string_view fallback) const {
  const QVariant value = m_settings->value(Key(name));
  if (!value.isValid()) return std::string(fallback);
  return value.toString().toStdString();
}

void QtViewSettings::Write(std::string_view name, std::string_view value) {
  m_settings->setValue(Key(name),
                       QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size())));
  m_settings->sync();
}

}  // namespace tessaron::keys
