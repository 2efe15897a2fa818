#include "ui/widgets/qt_language.h"

#include <QLocale>
#include <QString>
#include <QVariant>

namespace tessaron::ui {

namespace {

std::unique_ptr<QSettings> NativeProgramKey() {
#ifdef Q_OS_WIN
  return std::make_unique<QSettings>(QStringLiteral("HKEY_CURRENT_USER\\Software\\Brellan"),
                                     QSettings::NativeFormat);
#else
  return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                     QStringLiteral("Brellan"));
#endif
}

QString Name(std::string_view name) {
  return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
}

}  // namespace

QtProgramKey::QtProgramKey() : QtProgramKey(NativeProgramKey()) {}

QtProgramKey::QtProgramKey(std::unique_ptr<QSettings> settings) : m_settings(std::move(settings)) {}

QtProgramKey::~QtProgramKey() = default;

std::optional<uint32_t> QtProgramKey::ReadDword(std::string_view name) const {
  std::lock_guard lock(m_mutex);
  const QVariant value = m_settings->value(Name(name));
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
  std::lock_guard lock(m_mutex);
  m_settings->setValue(Name(name), QVariant::fromValue(static_cast<uint>(value)));
  m_settings->sync();
  return m_settings->status() == QSettings::NoError;
}

uint16_t QtSystemLanguage::DefaultLanguageId() const {
  return text::LanguageIdFromLocaleName(QLocale::system().name().toStdString());
}

}  // namespace tessaron::ui
