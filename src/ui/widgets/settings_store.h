#pragma once

#include <QSettings>
#include <QString>
#include <QVariant>

#include <memory>
#include <mutex>
#include <string_view>

namespace tessaron::ui {

// One of the program's own settings files over QSettings, shared by every part that keeps a
// setting in it and safe from any thread (QSettings objects are not). Keys are "SECTION/name".
class SettingsStore {
 public:
  // The application's settings: the organisation file of "Tessaron_Halvane", application
  // "tessaron", in the native format.
  static std::unique_ptr<SettingsStore> Application();
  // The program key read for the language: the registry key "Software\Brellan" on Windows, the
  // organisation file Brellan.conf under the user's configuration folder elsewhere.
  static std::unique_ptr<SettingsStore> ProgramKey();

  // Over a given store (tests use an INI file in a temporary folder).
  explicit SettingsStore(std::unique_ptr<QSettings> settings);

  // Invalid when the value is missing.
  QVariant Read(const QString& key) const;
  // Stores and writes it out at once; false when it could not be written.
  bool Write(const QString& key, const QVariant& value);

  static QString Key(std::string_view section, std::string_view name);

 private:
  mutable std::mutex m_mutex;
  std::unique_ptr<QSettings> m_settings;
};

}  // namespace tessaron::ui
