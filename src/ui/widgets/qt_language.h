#pragma once

#include <QTranslator>

#include <memory>

#include "text/language.h"
#include "text/program_key.h"
#include "ui/widgets/settings_store.h"

namespace tessaron::ui {

// The program key's values, in the store of SettingsStore::ProgramKey.
class QtProgramKey : public text::ProgramKey {
 public:
  explicit QtProgramKey(SettingsStore& store) : m_store(store) {}

  // Numbers in decimal or with a 0x prefix; anything else reads as missing.
  std::optional<uint32_t> ReadDword(std::string_view name) const override;
  bool WriteDword(std::string_view name, uint32_t value) override;

 private:
  SettingsStore& m_store;
};

// Qt's own texts (the buttons of message boxes, the file dialog) in the program's language, from
// the system's Qt translations; English where there are none.
class QtStandardTexts {
 public:
  QtStandardTexts();
  ~QtStandardTexts();
  // In place of the language before; false when Qt's texts stay English (English chosen, or the
  // translation is not installed).
  bool Show(uint32_t language_id);

 private:
  std::unique_ptr<QTranslator> m_translator;
};

// The system language from QLocale, as a Windows language id (0 when unknown).
class QtSystemLanguage : public text::SystemLanguage {
 public:
  uint16_t DefaultLanguageId() const override;
};

}  // namespace tessaron::ui
