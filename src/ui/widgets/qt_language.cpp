#include "ui/widgets/qt_language.h"

#include <QCoreApplication>
#include <QLibraryInfo>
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

namespace {
// The name in Qt's translation files of each shipped language but English.
const char* QtTranslationName(uint32_t language_id) {
  switch (language_id) {
    case 0x040C:
      return "fr";
    case 0x040A:
      return "es";
    case 0x0416:
      return "pt_BR";
    case 0x0412:
      return "ko";
    case 0x0804:
      return "zh_CN";
    case 0x0404:
      return "zh_TW";
    case 0x0407:
      return "de";
    default:
      return nullptr;
  }
}
}  // namespace

QtStandardTexts::QtStandardTexts() = default;

QtStandardTexts::~QtStandardTexts() {
  if (m_translator) QCoreApplication::removeTranslator(m_translator.get());
}

bool QtStandardTexts::Show(uint32_t language_id) {
  if (m_translator) QCoreApplication::removeTranslator(m_translator.get());
  m_translator.reset();
  const char* name = QtTranslationName(language_id);
  if (name == nullptr) return false;
  auto translator = std::make_unique<QTranslator>();
  if (!translator->load(QStringLiteral("qtbase_") + QLatin1String(name),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    return false;
  QCoreApplication::installTranslator(translator.get());
  m_translator = std::move(translator);
  return true;
}

uint16_t QtSystemLanguage::DefaultLanguageId() const {
  return text::LanguageIdFromLocaleName(QLocale::system().name().toStdString());
}

}  // namespace tessaron::ui
