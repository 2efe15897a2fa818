// The lighting panel's bitmaps, the program icons and the factory user modes.
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>
#include <sstream>

#include "keys/key_buttons.h"
#include "skins.h"

namespace skin_gen {

namespace {

// Bitmaps have no transparency: each starts from the background it is shown on.
QImage Base(const QImage& background, const std::string& key) {
  const QRect r = MainControlRect(key);
  return background.copy(r);
}

void Toggle(QImage& image, bool on, bool rainbow) {
  QPainter p(&image);
  Begin(p);
  const QRectF track = QRectF(image.rect()).adjusted(4, 5, -4, -5);
  const qreal radius = track.height() / 2;
  if (on && rainbow) {
    QLinearGradient g(track.topLeft(), track.topRight());
    g.setColorAt(0, QColor(0xFF, 0x4D, 0x6D));
    g.setColorAt(0.35, QColor(0xFF, 0xC1, 0x3B));
    g.setColorAt(0.65, QColor(0x2F, 0xD4, 0xC4));
    g.setColorAt(1, QColor(0x7C, 0x6C, 0xFF));
    p.setBrush(g);
  } else {
    p.setBrush(on ? colours::kAccent : QColor(0x3A, 0x3F, 0x4B));
  }
  p.setPen(Qt::NoPen);
  p.drawRoundedRect(track, radius, radius);
  const QPointF knob(on ? track.right() - radius : track.left() + radius, track.center().y());
  p.setBrush(QColor(0, 0, 0, 60));
  p.drawEllipse(knob + QPointF(0, 1), radius - 2, radius - 2);
  p.setBrush(on ? QColor(Qt::white) : QColor(0xB8, 0xBE, 0xCB));
  p.drawEllipse(knob, radius - 2.5, radius - 2.5);
}

// A small button face with a symbol, pressed or not.
void SymbolButton(QImage& image, bool pressed,
                  const std::function<void(QPainter&, QRectF, QColor)>& symbol) {
  QPainter p(&image);
  Begin(p);
  const QRectF r = QRectF(image.rect()).adjusted(1, 1, -1, -1);
  p.setPen(QPen(pressed ? colours::kAccent : QColor(0x3C, 0x41, 0x4E), 1));
  p.setBrush(pressed ? QColor(0x17, 0x4A, 0x46) : QColor(0x2A, 0x2E, 0x37));
  p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 7, 7);
  symbol(p, r, pressed ? colours::kAccent : colours::kText);
}

void Arrow(QPainter& p, QRectF r, QColor c, qreal angle_degrees) {
  p.save();
  p.translate(r.center());
  p.rotate(angle_degrees);
  QPen pen(c, 2.2);
  pen.setCapStyle(Qt::RoundCap);
  pen.setJoinStyle(Qt::RoundJoin);
  p.setPen(pen);
  p.drawLine(QPointF(-7, 0), QPointF(7, 0));
  p.drawLine(QPointF(7, 0), QPointF(2, -5));
  p.drawLine(QPointF(7, 0), QPointF(2, 5));
  p.restore();
}

void SpreadOrGather(QPainter& p, QRectF r, QColor c, bool spread) {
  p.save();
  p.translate(r.center());
  QPen pen(c, 1.8);
  pen.setCapStyle(Qt::RoundCap);
  p.setPen(pen);
  p.setBrush(c);
  p.drawEllipse(QPointF(0, 0), 2.2, 2.2);
  p.setBrush(Qt::NoBrush);
  for (int i = 0; i < 4; ++i) {
    p.save();
    p.rotate(45 + 90 * i);
    const qreal a = spread ? 5 : 10;
    const qreal b = spread ? 10 : 5;
    p.drawLine(QPointF(a, 0), QPointF(b, 0));
    const qreal tip = b;
    const qreal dir = spread ? -1 : 1;
    p.drawLine(QPointF(tip, 0), QPointF(tip + dir * 3, -3));
    p.drawLine(QPointF(tip, 0), QPointF(tip + dir * 3, 3));
    p.restore();
  }
  p.restore();
}

void Swatch(QImage& image, const QColor& colour, bool chosen) {
  QPainter p(&image);
  Begin(p);
  const QRectF r = QRectF(image.rect());
  if (chosen) {
    p.setPen(QPen(QColor(Qt::white), 2));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(r.center(), r.width() / 2 - 1.5, r.height() / 2 - 1.5);
  }
  p.setPen(Qt::NoPen);
  p.setBrush(colour);
  const qreal radius = chosen ? r.width() / 2 - 5 : r.width() / 2 - 3;
  p.drawEllipse(r.center(), radius, radius);
  if (chosen) {
    QPen pen(QColor(0x10, 0x12, 0x16), 2);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    const QPointF c = r.center();
    p.drawLine(c + QPointF(-4, 0), c + QPointF(-1, 3));
    p.drawLine(c + QPointF(-1, 3), c + QPointF(4, -3));
  }
}

// A slider face with its thumb at `fraction` (0..1).
QImage SliderFace(const QImage& base, qreal fraction, bool speed) {
  QImage image = base;
  QPainter p(&image);
  Begin(p);
  const qreal left = 11;
  const qreal right = image.width() - 11;
  const qreal y = image.height() / 2.0;
  const qreal x = left + (right - left) * fraction;
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0x34, 0x39, 0x44));
  p.drawRoundedRect(QRectF(left, y - 2.5, right - left, 5), 2.5, 2.5);
  QLinearGradient fill(left, 0, right, 0);
  fill.setColorAt(0, speed ? QColor(0x5A, 0xB4, 0xFF) : colours::kAccentDeep);
  fill.setColorAt(1, speed ? QColor(0x8E, 0x7C, 0xFF) : colours::kAccent);
  p.setBrush(fill);
  p.drawRoundedRect(QRectF(left, y - 2.5, x - left, 5), 2.5, 2.5);
  // Ticks at every sixth step.
  p.setBrush(QColor(0x4A, 0x50, 0x5E));
  for (int i = 0; i <= 4; ++i) {
    const qreal tx = left + (right - left) * i / 4.0;
    if (tx > x + 8 || tx < x - 8) p.drawEllipse(QPointF(tx, y), 1.4, 1.4);
  }
  p.setBrush(QColor(0, 0, 0, 80));
  p.drawEllipse(QPointF(x, y + 1), 8.5, 8.5);
  p.setBrush(QColor(Qt::white));
  p.drawEllipse(QPointF(x, y), 8, 8);
  p.setBrush(speed ? QColor(0x8E, 0x7C, 0xFF) : colours::kAccent);
  p.drawEllipse(QPointF(x, y), 3, 3);
  return image;
}

QImage SpinnerFrame(const QImage& base, int frame) {
  QImage image = base;
  QPainter p(&image);
  Begin(p);
  const QPointF c(image.width() / 2.0, image.height() / 2.0);
  for (int i = 0; i < 10; ++i) {
    // The brightest dot leads; the tail fades behind it.
    const int age = (frame - i + 10) % 10;
    const qreal angle = (i * 36.0 - 90.0) * M_PI / 180.0;
    QColor dot = colours::kAccent;
    dot.setAlphaF(std::max(0.12, 1.0 - age * 0.17));
    p.setPen(Qt::NoPen);
    p.setBrush(dot);
    p.drawEllipse(c + QPointF(std::cos(angle) * 8.5, std::sin(angle) * 8.5), 2.1, 2.1);
  }
  return image;
}

// Drawn on a 64-unit grid and scaled, so the desktop's program icon is the same picture at any
// size.
QImage Icon(const QColor& accent, bool dot, int size = 64) {
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  Begin(p);
  p.scale(size / 64.0, size / 64.0);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0x1C, 0x1F, 0x26));
  p.drawRoundedRect(QRectF(2, 2, 60, 60), 14, 14);
  QLinearGradient g(12, 12, 52, 52);
  g.setColorAt(0, accent.lighter(125));
  g.setColorAt(1, accent.darker(150));
  p.setBrush(g);
  QPainterPath diamond;
  diamond.moveTo(32, 10);
  diamond.lineTo(54, 32);
  diamond.lineTo(32, 54);
  diamond.lineTo(10, 32);
  diamond.closeSubpath();
  p.drawPath(diamond);
  p.setBrush(QColor(0x1C, 0x1F, 0x26));
  p.drawEllipse(QPointF(32, 32), 7, 7);
  if (dot) {
    p.setBrush(QColor(0xFF, 0x9F, 0x43));
    p.drawEllipse(QPointF(50, 14), 8, 8);
  }
  return image;
}

}  // namespace

void WriteLightingBitmaps(const std::filesystem::path& dir) {
  const QImage back = MainBackground();
  auto save = [&](const QImage& image, const std::string& name) {
    SaveImage(image, dir / (name + ".bmp"));
  };

  for (bool on : {false, true}) {
    QImage deng = Base(back, "CONTROL_DengStaPic");
    Toggle(deng, on, false);
    save(deng, on ? "dengdown" : "dengup");
    QImage sjs = Base(back, "CONTROL_HXsjsStaPic");
    Toggle(sjs, on, true);
    save(sjs, on ? "sjsdown" : "sjsup");
  }
  const std::pair<const char*, qreal> arrows[] = {
      {"left", 180}, {"right", 0}, {"up", -90}, {"down", 90}};
  for (const auto& [name, angle] : arrows) {
    for (bool pressed : {false, true}) {
      QImage image = Base(back, "CONTROL_BLFXLStaPic");
      const qreal a = angle;
      SymbolButton(image, pressed, [a](QPainter& p, QRectF r, QColor c) { Arrow(p, r, c, a); });
      save(image, std::string(name) + (pressed ? "down" : "up"));
    }
  }
  for (bool spread : {true, false}) {
    for (bool pressed : {false, true}) {
      QImage image = Base(back, "CONTROL_BLFXLStaPic");
      SymbolButton(image, pressed,
                   [spread](QPainter& p, QRectF r, QColor c) { SpreadOrGather(p, r, c, spread); });
      save(image, std::string(spread ? "kuosan" : "julong") + (pressed ? "down" : ""));
    }
  }
  const std::pair<const char*, QColor> swatches[] = {{"hong", QColor(0xFF, 0x3B, 0x4E)},
                                                     {"huang", QColor(0xFF, 0xC8, 0x2E)},
                                                     {"lv", QColor(0x3B, 0xE0, 0x6E)},
                                                     {"lan", QColor(0x3B, 0x8B, 0xFF)}};
  const char* swatch_keys[] = {"CONTROL_HONGPIC", "CONTROL_HUANGPIC", "CONTROL_LVPIC",
                               "CONTROL_LANPIC"};
  for (int i = 0; i < 4; ++i) {
    for (bool chosen : {false, true}) {
      QImage image = Base(back, swatch_keys[i]);
      Swatch(image, swatches[i].second, chosen);
      save(image, std::string(swatches[i].first) + (chosen ? "ok" : ""));
    }
  }
  // Tool 0 paints with the paint colour (brush), tool 1 with the base colour (a linked drop).
  for (int tool = 1; tool <= 2; ++tool) {
    for (bool pressed : {false, true}) {
      QImage image = Base(back, tool == 1 ? "CONTROL_USERgjStaPic1" : "CONTROL_USERgjStaPic2");
      SymbolButton(image, pressed, [tool](QPainter& p, QRectF r, QColor c) {
        p.save();
        p.translate(r.center());
        p.setPen(QPen(c, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        if (tool == 1) {
          p.rotate(-40);
          p.setBrush(Qt::NoBrush);
          p.drawRoundedRect(QRectF(-2.5, -9, 5, 10), 1.5, 1.5);
          p.setBrush(c);
          QPainterPath tip;
          tip.moveTo(-3, 2);
          tip.lineTo(3, 2);
          tip.quadTo(2, 8, 0, 9);
          tip.quadTo(-2, 8, -3, 2);
          p.drawPath(tip);
        } else {
          QPainterPath drop;
          drop.moveTo(0, -9);
          drop.cubicTo(6, -2, 7, 2, 6, 4);
          drop.arcTo(QRectF(-6, -2, 12, 12), 0, -180);
          drop.cubicTo(-7, 2, -6, -2, 0, -9);
          p.setBrush(Qt::NoBrush);
          p.drawPath(drop);
          p.setBrush(c);
          p.drawEllipse(QPointF(0, 4), 2.2, 2.2);
        }
        p.restore();
      });
      save(image, "user" + std::to_string(tool) + (pressed ? "down" : "up"));
    }
  }
  const QImage spinner_base = Base(back, "CONTROL_JDTStatic");
  for (int frame = 1; frame <= 10; ++frame)
    save(SpinnerFrame(spinner_base, frame - 1), "jdt" + std::to_string(frame));
  // Brightness faces 0..25 (image v for v <= 5, v + 1 above; image 6 repeats 5), speed 27..51.
  const QImage light_base = Base(back, "CONTROL_LightSlider");
  for (int image = 0; image <= 25; ++image) {
    const int value = image <= 5 ? image : image == 6 ? 5 : image - 1;
    save(SliderFace(light_base, value / 24.0, false), std::to_string(image));
  }
  const QImage speed_base = Base(back, "CONTROL_SpeedSlider");
  for (int position = 0; position <= 24; ++position) {
    save(SliderFace(speed_base, position / 24.0, true), std::to_string(27 + position));
  }
}

void WriteAppIcons(const std::filesystem::path& dir, const std::string& name) {
  for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
    const std::string folder = std::to_string(size) + "x" + std::to_string(size);
    const std::filesystem::path apps = dir / "hicolor" / folder / "apps";
    std::filesystem::create_directories(apps);
    SaveImage(Icon(colours::kAccent, false, size), apps / (name + ".png"));
  }
}

void WriteIcons(const std::filesystem::path& dir) {
  SaveImage(Icon(QColor(0x8C, 0x93, 0xA3), false), dir / "icon128.png");  // no keyboard
  SaveImage(Icon(colours::kAccent, false), dir / "icon141.png");          // keyboard attached
  SaveImage(Icon(colours::kAccent, true), dir / "icon142.png");           // indication
}

namespace {

struct Rgb {
  int r, g, b;
};

Rgb Lerp(Rgb a, Rgb b, double t) {
  t = std::clamp(t, 0.0, 1.0);
  return Rgb{static_cast<int>(std::lround(a.r + (b.r - a.r) * t)),
             static_cast<int>(std::lround(a.g + (b.g - a.g) * t)),
             static_cast<int>(std::lround(a.b + (b.b - a.b) * t))};
}

Rgb Hue(double h) {
  const QColor c = QColor::fromHsvF(std::fmod(h, 1.0), 0.85, 1.0);
  return Rgb{c.red(), c.green(), c.blue()};
}

std::string Triple(Rgb c) {
  return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b);
}

bool IsOneOf(const std::string& name, std::initializer_list<const char*> names) {
  for (const char* n : names) {
    if (name == n) return true;
  }
  return false;
}

struct UserMode {
  const char* name;
  Rgb base;   // jcolor: keys with the follow flag take it
  Rgb paint;  // color
  int tool;
  // The colour of a key and whether it follows the base colour.
  std::function<std::pair<Rgb, bool>(const KeySpot&)> colour;
};

}  // namespace

void WriteUserModes(const std::filesystem::path& dir) {
  const double width = 23.0;  // key units across the board
  const Rgb teal{47, 212, 196}, violet{124, 108, 255}, orange{255, 122, 48}, magenta{236, 64, 160},
      deep_blue{20, 60, 200}, cyan{60, 220, 255}, white{255, 255, 255}, red{255, 40, 40},
      yellow{255, 210, 40}, dim_blue{30, 50, 120}, green{50, 230, 110}, pink{255, 70, 180};
  const std::vector<UserMode> modes = {
      {"Aurora", teal, violet, 0,
       [&](const KeySpot& k) {
         return std::pair{Lerp(teal, violet, k.x / width), false};
       }},
      {"Sunset", orange, magenta, 0,
       [&](const KeySpot& k) {
         return std::pair{Lerp(Lerp(yellow, orange, k.y / 6.5), magenta, k.x / width * 0.8), false};
       }},
      {"Ocean", deep_blue, cyan, 0,
       [&](const KeySpot& k) {
         return std::pair{Lerp(cyan, deep_blue, k.y / 6.5), false};
       }},
      {"Gaming", dim_blue, red, 1,
       [&](const KeySpot& k) {
         if (IsOneOf(k.name, {"W", "A", "S", "D", "Up", "Down", "Left", "Right"}))
           return std::pair{red, false};
         if (IsOneOf(k.name, {"Esc", "Space", "LeftShift", "LeftCtrl", "Q", "E", "R", "F"}))
           return std::pair{orange, false};
         return std::pair{dim_blue, true};
       }},
      {"Rainbow", white, red, 0,
       [&](const KeySpot& k) {
         return std::pair{Hue(k.x / (width + 2)), false};
       }},
      {"Glacier", white, cyan, 1,
       [&](const KeySpot& k) {
         if (k.y < 1) return std::pair{cyan, false};
         return std::pair{white, true};
       }},
      {"Ember", red, yellow, 0,
       [&](const KeySpot& k) {
         return std::pair{Lerp(yellow, red, k.y / 6.0), false};
       }},
      {"Synthwave", pink, cyan, 0,
       [&](const KeySpot& k) {
         if (k.y < 1) return std::pair{cyan, false};
         return std::pair{Lerp(pink, violet, k.x / width), false};
       }},
      {"Forest", green, yellow, 0,
       [&](const KeySpot& k) {
         return std::pair{Lerp(green, Rgb{10, 120, 60}, (k.x / width + k.y / 6.5) / 2), false};
       }},
      {"Studio", white, teal, 1,
       [&](const KeySpot& k) {
         const bool modifier =
             IsOneOf(k.name, {"Esc", "Tab", "CapsLock", "LeftShift", "RightShift", "LeftCtrl",
                              "RightCtrl", "LeftAlt", "RightAlt", "LeftWin", "RightWin", "App",
                              "Enter", "Backspace", "Fn", "NumEnter"});
         return modifier ? std::pair{teal, false} : std::pair{white, true};
       }},
  };

  const std::vector<KeySpot> spots = KeySpots();
  std::ostringstream out;
  out << "[PRESENTMODE]\r\nmode=0\r\n\r\n[MODENAME]\r\n";
  for (size_t i = 0; i < modes.size(); ++i) out << i << "=" << modes[i].name << "\r\n";
  for (size_t i = 0; i < modes.size(); ++i) {
    const UserMode& mode = modes[i];
    out << "\r\n[Mode" << i << "]\r\n";
    out << "tool=" << mode.tool << "\r\njcolor=" << Triple(mode.base)
        << "\r\ncolor=" << Triple(mode.paint) << "\r\n";
    // Entries in colour-index order; the G buttons (125) follow the base colour.
    std::map<int, std::pair<Rgb, bool>> entries;
    for (const KeySpot& k : spots) entries[k.colour_index] = mode.colour(k);
    entries[tessaron::keys::kGColourIndex] = {mode.base, true};
    for (const auto& [index, entry] : entries) {
      const Rgb c = entry.second ? mode.base : entry.first;
      out << index << "=" << Triple(c) << "," << (entry.second ? 1 : 0) << "\r\n";
    }
  }
  SaveText(out.str(), dir / "UserDengColor_3.userd");
}

}  // namespace skin_gen
