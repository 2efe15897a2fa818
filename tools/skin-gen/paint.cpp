#include "paint.h"

#include <QFile>
#include <QFontDatabase>
#include <QLinearGradient>
#include <QPainterPath>
#include <QRadialGradient>

#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace skin_gen {

namespace {
QString g_sans = QStringLiteral("DejaVu Sans");
QString g_condensed = QStringLiteral("DejaVu Sans Condensed");

QColor Mix(const QColor& a, const QColor& b, qreal t) {
  return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * t,
                          a.greenF() + (b.greenF() - a.greenF()) * t,
                          a.blueF() + (b.blueF() - a.blueF()) * t);
}

QPainterPath Rounded(const QRectF& r, qreal radius) {
  QPainterPath path;
  path.addRoundedRect(r, radius, radius);
  return path;
}

void Fail(const std::string& what) {
  std::fprintf(stderr, "skin-gen: %s\n", what.c_str());
  std::exit(1);
}
}  // namespace

void LoadFonts() {
  const char* dir = "/usr/share/fonts/truetype/dejavu/";
  const char* files[] = {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf", "DejaVuSansCondensed.ttf",
                         "DejaVuSansCondensed-Bold.ttf"};
  for (const char* file : files) {
    const int id =
        QFontDatabase::addApplicationFont(QString::fromLatin1(dir) + QString::fromLatin1(file));
    if (id < 0) Fail(std::string("cannot load font ") + dir + file);
  }
}

QFont SansFont(qreal pixel_size, bool bold) {
  QFont font(g_sans);
  font.setPixelSize(static_cast<int>(pixel_size));
  font.setBold(bold);
  font.setHintingPreference(QFont::PreferNoHinting);
  font.setStyleStrategy(QFont::PreferAntialias);
  return font;
}

QFont CondensedFont(qreal pixel_size, bool bold) {
  QFont font = SansFont(pixel_size, bold);
  font.setFamily(g_condensed);
  return font;
}

QImage NewImage(int width, int height, const QColor& fill) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(fill);
  return image;
}

void Begin(QPainter& p) {
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
}

void DrawKeycap(QPainter& p, const QRectF& r, State state, const QString& legend,
                const QString& shifted, bool small_legend) {
  using namespace colours;
  const qreal radius = std::min<qreal>(6.0, std::min(r.width(), r.height()) / 4);
  // The skirt, then the top face; a pressed cap sinks.
  QColor skirt = kCapEdge;
  QColor top = kCapTop;
  QColor bottom = kCap;
  QColor legend_colour = kLegend;
  QColor border = QColor(0x3A, 0x3F, 0x4B);
  qreal sink = 0;
  switch (state) {
    case State::kNormal:
      break;
    case State::kOver:
      top = Mix(kCapTop, kAccent, 0.12);
      bottom = Mix(kCap, kAccent, 0.08);
      border = kAccent;
      break;
    case State::kDown:
      top = Mix(kCap, kAccentDeep, 0.35);
      bottom = Mix(kCap, kAccentDeep, 0.25);
      legend_colour = kAccent;
      border = kAccentDeep;
      sink = 2;
      break;
    case State::kSelected:
      top = Mix(kAccent, QColor(Qt::white), 0.05);
      bottom = kAccentDeep;
      skirt = QColor(0x0E, 0x55, 0x50);
      legend_colour = QColor(0x0B, 0x1F, 0x1E);
      border = kAccent;
      break;
    case State::kDisabled:
      top = kCap;
      bottom = kCap;
      legend_colour = kTextDim;
      break;
    case State::kMark0:
      legend_colour = kLegendDim;
      break;
    case State::kMark1:
      top = Mix(kCapTop, kMark, 0.22);
      bottom = Mix(kCap, kMark, 0.16);
      border = kMark;
      break;
  }
  p.save();
  p.setPen(Qt::NoPen);
  p.setBrush(skirt);
  p.drawPath(Rounded(r, radius));
  const QRectF face = r.adjusted(2, 1 + sink, -2, -4 + sink * 0.5);
  QLinearGradient gradient(face.topLeft(), face.bottomLeft());
  gradient.setColorAt(0, top);
  gradient.setColorAt(1, bottom);
  p.setBrush(gradient);
  p.drawPath(Rounded(face, radius - 1));
  // A faint highlight along the top edge gives the cap its volume.
  p.setPen(QPen(QColor(255, 255, 255, state == State::kSelected ? 70 : 22), 1));
  p.setBrush(Qt::NoBrush);
  p.drawLine(QPointF(face.left() + radius, face.top() + 0.5),
             QPointF(face.right() - radius, face.top() + 0.5));
  if (state == State::kOver || state == State::kSelected || state == State::kMark1 ||
      state == State::kDown) {
    p.setPen(QPen(border, 1.5));
    p.drawPath(Rounded(r.adjusted(0.75, 0.75, -0.75, -0.75), radius));
  }
  if (state == State::kMark0 || state == State::kMark1) {
    const QPointF dot(face.right() - 6, face.top() + 6);
    p.setPen(QPen(state == State::kMark1 ? kMark : kLegendDim, 1.2));
    p.setBrush(state == State::kMark1 ? QBrush(kMark) : QBrush(Qt::NoBrush));
    p.drawEllipse(dot, 2.6, 2.6);
  }
  // Legends.
  p.setPen(legend_colour);
  if (!shifted.isEmpty()) {
    p.setFont(SansFont(10));
    QColor dim = legend_colour;
    dim.setAlpha(state == State::kSelected ? 200 : 150);
    p.setPen(dim);
    p.drawText(face.adjusted(0, 3, 0, -face.height() / 2), Qt::AlignHCenter | Qt::AlignBottom,
               shifted);
    p.setPen(legend_colour);
    p.setFont(SansFont(13));
    p.drawText(face.adjusted(0, face.height() / 2 - 2, 0, 0), Qt::AlignHCenter | Qt::AlignTop,
               legend);
  } else if (!legend.isEmpty()) {
    const bool single = legend.size() <= 2 && !small_legend;
    p.setFont(single ? SansFont(14) : CondensedFont(legend.size() > 5 ? 10 : 11));
    p.drawText(face.adjusted(2, 0, -2, 0), Qt::AlignCenter, legend);
  }
  p.restore();
}

void DrawField(QPainter& p, const QRectF& r) {
  using namespace colours;
  p.save();
  p.setPen(QPen(kPanelEdge, 1));
  p.setBrush(QColor(0x12, 0x14, 0x19));
  p.drawPath(Rounded(r.adjusted(0.5, 0.5, -0.5, -0.5), 6));
  p.restore();
}

namespace {

void DrawPill(QPainter& p, const QRectF& r, State state, bool primary, const QString& text) {
  using namespace colours;
  QColor fill_top = primary ? Mix(kAccent, QColor(Qt::white), 0.08) : QColor(0x31, 0x35, 0x40);
  QColor fill_bottom = primary ? kAccentDeep : QColor(0x26, 0x29, 0x32);
  QColor border = primary ? kAccent : QColor(0x3C, 0x41, 0x4E);
  QColor text_colour = primary ? QColor(0x08, 0x1C, 0x1A) : kText;
  switch (state) {
    case State::kOver:
      fill_top = primary ? Mix(kAccent, QColor(Qt::white), 0.25) : QColor(0x3A, 0x3F, 0x4C);
      fill_bottom = primary ? kAccent : QColor(0x2D, 0x31, 0x3B);
      border = kAccent;
      break;
    case State::kDown:
      fill_top = primary ? kAccentDeep : Mix(QColor(0x22, 0x25, 0x2D), kAccentDeep, 0.45);
      fill_bottom = fill_top;
      border = kAccentDeep;
      text_colour = primary ? QColor(0x04, 0x12, 0x11) : kAccent;
      break;
    case State::kSelected:
      fill_top = Mix(kAccent, QColor(Qt::white), 0.05);
      fill_bottom = kAccentDeep;
      border = kAccent;
      text_colour = QColor(0x08, 0x1C, 0x1A);
      break;
    case State::kDisabled:
      fill_top = fill_bottom = QColor(0x22, 0x25, 0x2C);
      border = QColor(0x2C, 0x30, 0x39);
      text_colour = kTextDim;
      break;
    default:
      break;
  }
  p.save();
  const QRectF body = r.adjusted(0.5, 0.5, -0.5, -0.5);
  QLinearGradient gradient(body.topLeft(), body.bottomLeft());
  gradient.setColorAt(0, fill_top);
  gradient.setColorAt(1, fill_bottom);
  p.setBrush(gradient);
  p.setPen(QPen(border, 1));
  const qreal radius = std::min<qreal>(8, r.height() / 2);
  p.drawPath(Rounded(body, radius));
  if (!text.isEmpty()) {
    p.setPen(text_colour);
    p.setFont(SansFont(std::min<qreal>(13, r.height() * 0.45), primary));
    p.drawText(r, Qt::AlignCenter, text);
  }
  p.restore();
}

void DrawSymbol(QPainter& p, const QRectF& r, const QString& symbol, const QColor& colour) {
  p.save();
  QPen pen(colour, 1.8);
  pen.setCapStyle(Qt::RoundCap);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  const QPointF c = r.center();
  const qreal s = std::min(r.width(), r.height()) * 0.2;
  if (symbol == "close") {
    p.drawLine(c + QPointF(-s, -s), c + QPointF(s, s));
    p.drawLine(c + QPointF(-s, s), c + QPointF(s, -s));
  } else if (symbol == "minimize") {
    p.drawLine(c + QPointF(-s, s * 0.6), c + QPointF(s, s * 0.6));
  } else if (symbol == "menu") {
    for (int i = -1; i <= 1; ++i)
      p.drawLine(c + QPointF(-s, i * s * 0.75), c + QPointF(s, i * s * 0.75));
  } else if (symbol == "help") {
    p.setFont(SansFont(r.height() * 0.5, true));
    p.drawText(r, Qt::AlignCenter, QStringLiteral("?"));
  } else if (symbol == "left" || symbol == "right") {
    const qreal d = symbol == "left" ? 1 : -1;
    p.drawLine(c + QPointF(d * s * 0.5, -s), c + QPointF(-d * s * 0.5, 0));
    p.drawLine(c + QPointF(-d * s * 0.5, 0), c + QPointF(d * s * 0.5, s));
  } else if (symbol == "keyboard") {
    const QRectF body(c.x() - s * 1.6, c.y() - s, s * 3.2, s * 2);
    p.drawRoundedRect(body, 2, 2);
    pen.setWidthF(1.4);
    p.setPen(pen);
    for (int i = 0; i < 4; ++i)
      p.drawPoint(QPointF(body.left() + s * 0.6 + i * s * 0.67, body.top() + s * 0.6));
    p.drawLine(QPointF(body.left() + s * 0.8, body.bottom() - s * 0.55),
               QPointF(body.right() - s * 0.8, body.bottom() - s * 0.55));
  } else if (symbol == "clear") {
    QPainterPath path;
    path.moveTo(c + QPointF(-s * 1.2, 0));
    path.lineTo(c + QPointF(-s * 0.4, -s));
    path.lineTo(c + QPointF(s * 1.3, -s));
    path.lineTo(c + QPointF(s * 1.3, s));
    path.lineTo(c + QPointF(-s * 0.4, s));
    path.closeSubpath();
    p.drawPath(path);
    p.drawLine(c + QPointF(0, -s * 0.45), c + QPointF(s * 0.8, s * 0.45));
    p.drawLine(c + QPointF(0, s * 0.45), c + QPointF(s * 0.8, -s * 0.45));
  }
  p.restore();
}

}  // namespace

void DrawControl(QPainter& p, const Control& c, State state) {
  using namespace colours;
  const QRectF r(c.rect);
  switch (c.look) {
    case Look::kKey:
      DrawKeycap(p, r, state, c.text, c.text2, false);
      break;
    case Look::kGKey: {
      DrawKeycap(p, r, state, QString(), QString(), true);
      p.save();
      QColor dim = state == State::kSelected ? QColor(0x0B, 0x1F, 0x1E) : kLegendDim;
      dim.setAlpha(150);
      p.setPen(dim);
      p.setFont(CondensedFont(8, true));
      p.drawText(r.adjusted(5, 2, -4, -5), Qt::AlignLeft | Qt::AlignTop, c.text);
      p.restore();
      break;
    }
    case Look::kSmallKey:
      DrawKeycap(p, r, state, c.text, QString(), true);
      break;
    case Look::kPill:
    case Look::kTab:
      DrawPill(p, r, state, false, c.text);
      break;
    case Look::kPrimary:
      DrawPill(p, r, state, true, c.text);
      break;
    case Look::kTextPill:
    case Look::kChip:
      DrawPill(p, r, state, false, c.text);
      break;
    case Look::kPrimaryText:
      DrawPill(p, r, state, true, c.text);
      break;
    case Look::kIcon: {
      p.save();
      QColor fill(0, 0, 0, 0);
      QColor symbol = kTextDim;
      if (state == State::kOver) {
        fill = c.text == "close" ? QColor(0xE5, 0x48, 0x4D) : QColor(0x34, 0x39, 0x45);
        symbol = QColor(Qt::white);
      } else if (state == State::kDown) {
        fill = c.text == "close" ? QColor(0xB0, 0x30, 0x36) : kAccentDeep;
        symbol = QColor(Qt::white);
      }
      p.setPen(Qt::NoPen);
      p.setBrush(fill);
      p.drawRoundedRect(r.adjusted(1, 1, -1, -1), 7, 7);
      p.restore();
      DrawSymbol(p, r, c.text, symbol);
      break;
    }
    case Look::kLed: {
      p.save();
      const bool lit = state == State::kOver || state == State::kSelected;
      const QPointF led(r.left() + 8, r.center().y());
      if (lit) {
        QRadialGradient glow(led, 8);
        glow.setColorAt(0, QColor(kAccent.red(), kAccent.green(), kAccent.blue(), 150));
        glow.setColorAt(1, QColor(kAccent.red(), kAccent.green(), kAccent.blue(), 0));
        p.setPen(Qt::NoPen);
        p.setBrush(glow);
        p.drawEllipse(led, 8, 8);
      }
      p.setPen(Qt::NoPen);
      p.setBrush(lit ? kAccent : QColor(0x3A, 0x3F, 0x4A));
      p.drawEllipse(led, 3.2, 3.2);
      p.setPen(lit ? kText : kTextDim);
      p.setFont(CondensedFont(10, true));
      p.drawText(r.adjusted(16, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, c.text);
      p.restore();
      break;
    }
    case Look::kLogo: {
      p.save();
      const QRectF mark(r.left() + 2, r.center().y() - 11, 22, 22);
      QLinearGradient g(mark.topLeft(), mark.bottomRight());
      g.setColorAt(0, state == State::kOver ? Mix(kAccent, QColor(Qt::white), 0.3) : kAccent);
      g.setColorAt(1, kAccentDeep);
      p.setPen(Qt::NoPen);
      p.setBrush(g);
      QPainterPath diamond;
      diamond.moveTo(mark.center().x(), mark.top());
      diamond.lineTo(mark.right(), mark.center().y());
      diamond.lineTo(mark.center().x(), mark.bottom());
      diamond.lineTo(mark.left(), mark.center().y());
      diamond.closeSubpath();
      p.drawPath(diamond);
      p.setBrush(kWindowTop);
      p.drawEllipse(mark.center(), 4, 4);
      QFont font = SansFont(17, true);
      font.setLetterSpacing(QFont::AbsoluteSpacing, 2.5);
      p.setFont(font);
      p.setPen(state == State::kOver ? kAccent : kText);
      p.drawText(r.adjusted(34, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, c.text);
      p.restore();
      break;
    }
    case Look::kField:
      DrawField(p, r);
      break;
  }
  if (c.look == Look::kTextPill || c.look == Look::kPill || c.look == Look::kPrimary ||
      c.look == Look::kPrimaryText || c.look == Look::kChip || c.look == Look::kTab) {
    // Symbols named as text draw as symbols.
    if (c.text == "left" || c.text == "right" || c.text == "keyboard" || c.text == "clear") {
      p.save();
      const QRectF inner = r.adjusted(1, 1, -1, -1);
      DrawPill(p, r, state, false, QString());
      DrawSymbol(p, inner, c.text,
                 state == State::kSelected ? QColor(0x08, 0x1C, 0x1A) : colours::kText);
      p.restore();
    }
  }
}

void DrawPanel(QPainter& p, const QRectF& r, const QString& title) {
  using namespace colours;
  p.save();
  QLinearGradient g(r.topLeft(), r.bottomLeft());
  g.setColorAt(0, QColor(0x20, 0x23, 0x2B));
  g.setColorAt(1, QColor(0x1A, 0x1D, 0x23));
  p.setBrush(g);
  p.setPen(QPen(kPanelEdge, 1));
  p.drawPath(Rounded(r.adjusted(0.5, 0.5, -0.5, -0.5), 10));
  if (!title.isEmpty()) {
    p.setPen(kTextDim);
    QFont font = SansFont(10, true);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
    p.setFont(font);
    p.drawText(r.adjusted(14, 8, -14, 0), Qt::AlignLeft | Qt::AlignTop, title);
  }
  p.restore();
}

void DrawWindowChrome(QPainter& p, QSize size, const QString& title) {
  using namespace colours;
  p.save();
  const QRectF all(0, 0, size.width(), size.height());
  QLinearGradient g(all.topLeft(), all.bottomLeft());
  g.setColorAt(0, kWindowTop);
  g.setColorAt(0.12, kWindow);
  g.setColorAt(1, QColor(0x12, 0x14, 0x18));
  p.setBrush(g);
  p.setPen(QPen(QColor(0x33, 0x37, 0x42), 1));
  p.drawPath(Rounded(all.adjusted(0.5, 0.5, -0.5, -0.5), 14));
  if (!title.isEmpty()) {
    p.setPen(kText);
    p.setFont(SansFont(14, true));
    p.drawText(QRectF(20, 0, size.width() - 40, 48), Qt::AlignLeft | Qt::AlignVCenter, title);
  }
  p.restore();
}

QImage RoundedMask(QSize size, qreal radius) {
  QImage mask(size, QImage::Format_RGB32);
  mask.fill(Qt::white);
  QPainter p(&mask);
  // Hard edges: a mask pixel is either in or out.
  p.setRenderHint(QPainter::Antialiasing, false);
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::black);
  p.drawPath(Rounded(QRectF(0, 0, size.width(), size.height()), radius));
  return mask;
}

void SaveImage(const QImage& image, const std::filesystem::path& path) {
  const std::string ext = path.extension().string();
  const char* format = ext == ".jpg" ? "JPEG" : ext == ".bmp" ? "BMP" : "PNG";
  const int quality = ext == ".jpg" ? 95 : -1;
  const QImage out = ext == ".bmp" ? image.convertToFormat(QImage::Format_RGB888) : image;
  if (!out.save(QString::fromStdString(path.string()), format, quality))
    Fail("cannot write " + path.string());
}

void SaveText(const std::string& text, const std::filesystem::path& path) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  if (!out) Fail("cannot write " + path.string());
}

void IniText::Section(const std::string& name) {
  if (!m_text.empty()) m_text += "\r\n";
  m_text += "[" + name + "]\r\n";
}

void IniText::Value(const std::string& key, const std::string& value) {
  m_text += key + "=" + value + "\r\n";
}

void IniText::Rect(const std::string& key, const QRect& r) {
  Value(key, std::to_string(r.x()) + "," + std::to_string(r.y()) + "," + std::to_string(r.width()) +
                 "," + std::to_string(r.height()));
}

}  // namespace skin_gen
