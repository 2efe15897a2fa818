#pragma once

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

// The system language from QLocale, as a Windows language id (0 when unknown).
class QtSystemLanguage : public text::SystemLanguage {
 public:
  uint16_t DefaultLanguageId() const override;
};

}  // namespace tessaron::ui
