#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QRectF>
#include <QString>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace skin_gen {

// The palette of the default skin.
namespace colours {
inline const QColor kWindow(0x15, 0x17, 0x1C);
inline const QColor kWindowTop(0x1C, 0x1F, 0x26);
inline const QColor kPanel(0x1E, 0x21, 0x29);
inline const QColor kPanelEdge(0x2C, 0x30, 0x3A);
inline const QColor kDeck(0x0F, 0x11, 0x15);
inline const QColor kCap(0x2A, 0x2E, 0x37);
inline const QColor kCapTop(0x33, 0x38, 0x43);
inline const QColor kCapEdge(0x18, 0x1B, 0x21);
inline const QColor kLegend(0xE4, 0xE7, 0xEE);
inline const QColor kLegendDim(0x8C, 0x93, 0xA3);
inline const QColor kAccent(0x2F, 0xD4, 0xC4);
inline const QColor kAccentDeep(0x17, 0x8F, 0x85);
inline const QColor kText(0xD9, 0xDD, 0xE6);
inline const QColor kTextDim(0x7D, 0x84, 0x94);
inline const QColor kMark(0xFF, 0x9F, 0x43);
}  // namespace colours

// The state a picture shows its controls in.
enum class State { kNormal, kOver, kDown, kSelected, kDisabled, kMark0, kMark1 };

// How a control of a state picture looks.
enum class Look {
  kKey,       // keycap with baked legend
  kGKey,      // keycap whose caption the program draws; a faint "G" number only
  kSmallKey,  // D1..D6
  kPill,      // rounded button, caption drawn by the program
  kPrimary,   // accent pill, caption drawn by the program
  kTextPill,  // rounded button with a baked text
  kPrimaryText,
  kIcon,   // round header button with a baked symbol
  kChip,   // report-rate choice with baked text
  kLed,    // lock indicator: LED + baked text
  kTab,    // tab of a dialog, caption drawn by the program
  kLogo,   // the word mark (brand link)
  kField,  // a field frame for ordinary controls (combo boxes, lists) – background only
};

struct Control {
  std::string key;  // skin key
  QRect rect;
  Look look = Look::kPill;
  QString text;   // legend, symbol or baked text
  QString text2;  // second legend (shifted symbol)
};

// Fonts come from files so that the output is the same on every machine.
void LoadFonts();
QFont SansFont(qreal pixel_size, bool bold = false);
QFont CondensedFont(qreal pixel_size, bool bold = false);

QImage NewImage(int width, int height, const QColor& fill);
void Begin(QPainter& painter);

void DrawKeycap(QPainter& p, const QRectF& r, State state, const QString& legend,
                const QString& shifted, bool small_legend);
void DrawControl(QPainter& p, const Control& control, State state);
void DrawPanel(QPainter& p, const QRectF& r, const QString& title = {});
void DrawWindowChrome(QPainter& p, QSize size, const QString& title);
void DrawField(QPainter& p, const QRectF& r);
// White outside a rounded rectangle of the window size, black inside.
QImage RoundedMask(QSize size, qreal radius);

// Writers: pictures and INI text. Every writer exits with a message on failure.
void SaveImage(const QImage& image, const std::filesystem::path& path);
void SaveText(const std::string& text, const std::filesystem::path& path);

// An INI file kept in the order it is written.
class IniText {
 public:
  void Section(const std::string& name);
  void Value(const std::string& key, const std::string& value);
  void Rect(const std::string& key, const QRect& r);
  const std::string& Text() const { return m_text; }

 private:
  std::string m_text;
};

}  // namespace skin_gen
