#include "ui/widgets/qt_trace.h"

#include <QString>

#include <array>
#include <atomic>
#include <cstring>

namespace tessaron::ui {

namespace {

// Made on first use, never destroyed: trace lines may come from worker threads at exit.
std::array<QLoggingCategory*, trace::kCategoryCount>& Categories() {
  static auto* categories = [] {
    auto* made = new std::array<QLoggingCategory*, trace::kCategoryCount>{};
    for (int i = 0; i < trace::kCategoryCount; ++i) {
      (*made)[static_cast<size_t>(i)] =
          new QLoggingCategory(trace::CategoryName(static_cast<trace::Category>(i)), QtInfoMsg);
    }
    return made;
  }();
  return *categories;
}

std::atomic<QLoggingCategory::CategoryFilter> g_previousFilter{nullptr};
std::atomic<bool> g_installed{false};

void Filter(QLoggingCategory* category) {
  if (QLoggingCategory::CategoryFilter previous = g_previousFilter.load()) previous(category);
  for (int i = 0; i < trace::kCategoryCount; ++i) {
    const auto c = static_cast<trace::Category>(i);
    if (std::strcmp(category->categoryName(), trace::CategoryName(c)) != 0) continue;
    if (trace::EnvironmentCategories() & trace::Bit(c)) category->setEnabled(QtDebugMsg, true);
    trace::SetEnabled(c, category->isDebugEnabled());
  }
}

}  // namespace

const QLoggingCategory& QtTraceCategory(trace::Category category) {
  return *Categories()[static_cast<size_t>(category)];
}

void InstallQtTrace() {
  if (g_installed.exchange(true)) return;
  Categories();
  trace::SetSink([](trace::Category category, std::string_view line) {
    const QLoggingCategory& target = QtTraceCategory(category);
    if (target.isDebugEnabled()) {
      QMessageLogger(nullptr, 0, nullptr, target.categoryName()).debug().noquote()
          << QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size()));
    }
  });
  // Runs the filter over every category that exists, ours included, and on each rules change.
  g_previousFilter = QLoggingCategory::installFilter(&Filter);
}

}  // namespace tessaron::ui
