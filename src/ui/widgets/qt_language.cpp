#include "ui/widgets/qt_language.h"

#include <QLocale>
#include <QString>
#include <QVariant>

namespace tessaron::ui {

std::optional<uint32_t> QtProgramKey::ReadDword(std::string_view name) const {
  const QVariant value = m_store.Read(SettingsStore::Key({}, name));
  if (!value.isValid()) return std::nullopt;
  bool ok = false;
  uint number = 0;
  if (value.typeId() == QMetaType::QString) {
    const QString text = value.toString().trimmed();
    number = text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive) ? text.mid(2).toUInt(&ok, 16)
                                                                       : text.toUInt(&ok, 10);
  } else {
    number = value.toUInt(&ok);
  }
  if (!ok) return std::nullopt;
  return static_cast<uint32_t>(number);
}

bool QtProgramKey::WriteDword(std::string_view name, uint32_t value) {
  return m_store.Write(SettingsStore::Key({}, name), QVariant::fromValue(static_cast<uint>(value)));
}

uint16_t QtSystemLanguage::DefaultLanguageId() const {
  return text::LanguageIdFromLocaleName(QLocale::system().name().toStdString());
}

}  // namespace tessaron::ui
