#pragma once

#include <QSettings>

#include <memory>
#include <mutex>

#include "text/language.h"
#include "text/program_key.h"

namespace tessaron::ui {

// The program key over QSettings in the native format: the registry key "Software\Brellan" on
// Windows, the organisation file Brellan.conf under the user's configuration folder elsewhere.
class QtProgramKey : public text::ProgramKey {
 public:
  QtProgramKey();
  // Over a given store (tests use an INI file in a temporary folder).
  explicit QtProgramKey(std::unique_ptr<QSettings> settings);
  ~QtProgramKey() override;

  // Numbers in decimal or with a 0x prefix; anything else reads as missing.
  std::optional<uint32_t> ReadDword(std::string_view name) const override;
  bool WriteDword(std::string_view name, uint32_t value) override;

 private:
  mutable std::mutex m_mutex;  // QSettings objects are not thread-safe
  std::unique_ptr<QSettings> m_settings;
};

// The system language from QLocale, as a Windows language id (0 when unknown).
class QtSystemLanguage : public text::SystemLanguage {
 public:
  uint16_t DefaultLanguageId() const override;
};

}  // namespace tessaron::ui
