#include "ui/widgets/qt_language.h"

#include <gtest/gtest.h>

#include <QSettings>

#include "support/temp_folder.h"

namespace tessaron::ui {
namespace {

TEST(QtProgramKey, StoresTheLanguageValue) {
  const tessaron::testing::TempFolder dir("qt-language");
  const QString path = QString::fromStdString((dir / "Brellan.conf").string());
  {
    SettingsStore store(std::make_unique<QSettings>(path, QSettings::IniFormat));
    QtProgramKey key(store);
    EXPECT_EQ(key.ReadDword("dwLanguageId"), std::nullopt);
    EXPECT_TRUE(key.WriteDword("dwLanguageId", 0x040A));
    EXPECT_EQ(key.ReadDword("dwLanguageId"), 0x040Au);
  }
  // The value outlives the object, and values edited by hand are read as numbers or not at all.
  QSettings file(path, QSettings::IniFormat);
  EXPECT_EQ(file.value(QStringLiteral("dwLanguageId")).toUInt(), 0x040Au);
  file.setValue(QStringLiteral("hex"), QStringLiteral("0x0411"));
  file.setValue(QStringLiteral("word"), QStringLiteral("Korean"));
  file.setValue(QStringLiteral("negative"), QStringLiteral("-1"));
  file.sync();
  SettingsStore store(std::make_unique<QSettings>(path, QSettings::IniFormat));
  QtProgramKey key(store);
  EXPECT_EQ(key.ReadDword("dwLanguageId"), 0x040Au);
  EXPECT_EQ(key.ReadDword("hex"), 0x0411u);
  EXPECT_EQ(key.ReadDword("word"), std::nullopt);
  EXPECT_EQ(key.ReadDword("negative"), std::nullopt);
}

TEST(QtProgramKey, FeedsTheLanguageTables) {
  const tessaron::testing::TempFolder dir("qt-language");
  SettingsStore store(std::make_unique<QSettings>(QString::fromStdString((dir / "k.conf").string()),
                                                  QSettings::IniFormat));
  QtProgramKey key(store);
  struct Spanish : text::SystemLanguage {
    uint16_t DefaultLanguageId() const override { return 0x0C0A; }
  } system;
  text::Language language(dir, key, system);
  EXPECT_EQ(language.Index(), 2);
  EXPECT_EQ(key.ReadDword("dwLanguageId"), 0x040Au);
}

}  // namespace
}  // namespace tessaron::ui
