#include <gtest/gtest.h>

#include <QLoggingCategory>
#include <QString>

#include <string>
#include <vector>

#include "base/trace.h"
#include "ui/widgets/qt_trace.h"

namespace tessaron::ui {
namespace {

std::vector<std::string> g_messages;

void Capture(QtMsgType, const QMessageLogContext& context, const QString& text) {
  g_messages.push_back(std::string(context.category ? context.category : "") + ": " +
                       text.toStdString());
}

// QT_LOGGING_RULES-style rules switch the core's categories, also when they change later, and
// the core's lines arrive in the Qt category of the same name.
TEST(QtTrace, LoggingRulesSelectCategoriesAndReceiveLines) {
  if (trace::EnvironmentCategories() != 0) GTEST_SKIP() << "TESSARON_TRACE is set";
  const QtMessageHandler previous = qInstallMessageHandler(&Capture);
  InstallQtTrace();

  trace::Message(trace::Category::kHidServ, "device count 1");
  EXPECT_TRUE(g_messages.empty());

  QLoggingCategory::setFilterRules("tessaron.hidserv.debug=true");
  EXPECT_TRUE(trace::Enabled(trace::Category::kHidServ));
  EXPECT_FALSE(trace::Enabled(trace::Category::kLink));
  const uint8_t code[] = {0xe9, 0x00};
  trace::Report(trace::Category::kHidServ, "in consumer", code, sizeof code);
  trace::Message(trace::Category::kLink, "no reply, attempt 1");
  EXPECT_EQ(g_messages, std::vector<std::string>{"tessaron.hidserv: in consumer e9 00"});

  QLoggingCategory::setFilterRules("tessaron.*.debug=true\ntessaron.ui.debug=false");
  EXPECT_TRUE(trace::Enabled(trace::Category::kLink));
  EXPECT_FALSE(trace::Enabled(trace::Category::kUi));

  QLoggingCategory::setFilterRules("");
  for (int i = 0; i < trace::kCategoryCount; ++i) {
    EXPECT_FALSE(trace::Enabled(static_cast<trace::Category>(i))) << i;
  }
  qInstallMessageHandler(previous);
}

}  // namespace
}  // namespace tessaron::ui
