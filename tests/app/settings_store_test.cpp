#include "ui/widgets/settings_store.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <string>
#include <thread>

#include "keys/widgets/view_settings.h"
#include "profiles/widgets/profile_settings.h"
#include "update/widgets/update_dialog.h"

namespace tessaron::ui {
namespace {

// The parts' settings share one file under the keys they always had, and writers on several
// threads lose nothing of each other's.
TEST(SettingsStore, ThePartsSettingsShareOneFile) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString path = dir.filePath(QStringLiteral("tessaron.conf"));
  {
    SettingsStore store(std::make_unique<QSettings>(path, QSettings::IniFormat));
    profiles::QtProfileSettings profiles(store);
    keys::QtViewSettings view(store);
    update::QtUpdaterSetting updater(store);
    EXPECT_EQ(view.Read(keys::kFlipValueName, "0"), "0");
    EXPECT_EQ(updater.Read(), "");

    std::thread other([&] {
      for (int n = 0; n < 50; ++n)
        profiles.WriteString(profiles::ProfileValueName(n), "profile " + std::to_string(n));
    });
    for (int n = 0; n < 50; ++n) view.Write(keys::kFlipValueName, n % 2 ? "1" : "0");
    EXPECT_TRUE(updater.Write("/opt/updater/run"));
    other.join();
    EXPECT_EQ(view.Read(keys::kFlipValueName, "0"), "1");
  }
  QSettings file(path, QSettings::IniFormat);
  EXPECT_EQ(file.value(QStringLiteral("PROFILES/PROFILE00")).toString(),
            QStringLiteral("profile 0"));
  EXPECT_EQ(file.value(QStringLiteral("PROFILES/PROFILE49")).toString(),
            QStringLiteral("profile 49"));
  EXPECT_EQ(file.value(QStringLiteral("PROFILES/Flip")).toString(), QStringLiteral("1"));
  EXPECT_EQ(file.value(QStringLiteral("UPDATE/Updater")).toString(),
            QStringLiteral("/opt/updater/run"));
}

}  // namespace
}  // namespace tessaron::ui
