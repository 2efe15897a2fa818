#include "keys/widgets/view_settings.h"

namespace tessaron::keys {

std::string QtViewSettings::Read(std::string_view name, std::string_view fallback) const {
  const QVariant value = m_store.Read(ui::SettingsStore::Key(kSection, name));
  if (!value.isValid()) return std::string(fallback);
  return value.toString().toStdString();
}

void QtViewSettings::Write(std::string_view name, std::string_view value) {
  m_store.Write(ui::SettingsStore::Key(kSection, name),
                QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size())));
}

}  // namespace tessaron::keys
