#pragma once

#include <QLoggingCategory>

#include "base/trace.h"

namespace tessaron::ui {

// The Qt logging category of a core trace category ("tessaron.link" ...). Debug output is off
// unless QT_LOGGING_RULES (or TESSARON_TRACE) turns it on.
const QLoggingCategory& QtTraceCategory(trace::Category category);

// Routes the core's trace lines to the Qt categories and keeps both sides' on/off state in step:
// a category is on when TESSARON_TRACE names it or the Qt rules enable its debug output, also
// when the rules change later. Safe to call more than once.
void InstallQtTrace();

}  // namespace tessaron::ui
