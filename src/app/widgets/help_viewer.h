#pragma once

#include <QString>

#include <filesystem>

class QDialog;
class QWidget;

namespace tessaron::app {

// The user guide in a window of the program's own: it opens whether or not the desktop has a
// browser or a handler for local pages, and names the guide's file for a browser. One window,
// raised again on later calls.
QDialog* ShowGuide(QWidget* parent, const std::filesystem::path& index, const QString& title,
                   const QString& location_text);

}  // namespace tessaron::app
