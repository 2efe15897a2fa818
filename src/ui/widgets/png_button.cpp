#include "ui/widgets/png_button.h"

#include <QCursor>
#include <QEnterEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QToolTip>

#include <algorithm>

namespace tessaron::ui {

QColor ColourFromBgr(uint32_t bgr) {
  return QColor(static_cast<int>(bgr & 0xFF), static_cast<int>((bgr >> 8) & 0xFF),
                static_cast<int>((bgr >> 16) & 0xFF));
}

uint32_t BgrFromColour(const QColor& colour) {
  return static_cast<uint32_t>(colour.red()) | (static_cast<uint32_t>(colour.green()) << 8) |
         (static_cast<uint32_t>(colour.blue()) << 16);
}

SkinPixmap::SkinPixmap(QPixmap pixmap) : m_shared(std::make_shared<Shared>()) {
  m_shared->pixmap = std::move(pixmap);
}

SkinPixmap::SkinPixmap(std::function<QPixmap()> decode) : m_shared(std::make_shared<Shared>()) {
  m_shared->decode = std::move(decode);
}

const QPixmap& SkinPixmap::get() const {
  static const QPixmap kNone;
  if (m_shared == nullptr) return kNone;
  if (m_shared->decode) {
    m_shared->pixmap = m_shared->decode();
    m_shared->decode = nullptr;
  }
  return m_shared->pixmap;
}

CPngButton::CPngButton(QWidget* parent) : QAbstractButton(parent) {
  setFocusPolicy(Qt::NoFocus);
  setAttribute(Qt::WA_Hover, false);
  m_tooltip_timer.setSingleShot(true);
  m_tooltip_timer.setInterval(kHoverTooltipDelayMs);
  connect(&m_tooltip_timer, &QTimer::timeout, this, [this] {
    // Below the button rather than at the pointer: Wayland gives no global pointer position.
    if (m_hover && !m_tooltip.isEmpty())
      QToolTip::showText(mapToGlobal(QPoint(width() / 2, height())), m_tooltip, this);
  });
}

void CPngButton::SetFaces(int x, int y, const ButtonFaces& faces) {
  m_origin = QPoint(x, y);
  m_faces = faces;
  update();
}

void CPngButton::SetSelected(bool selected) {
  if (m_selected == selected) return;
  m_selected = selected;
  update();
}

void CPngButton::SetColourFrame(uint32_t colour, int value, bool on) {
  m_frame_colour = colour & 0x00FFFFFFu;
  m_frame_value = std::min(value, 100);
  m_frame_on = on;
  update();
}

void CPngButton::SetMarks(const SkinPixmap& mark0, const SkinPixmap& mark1, bool mode, int choice) {
  m_marks[0] = mark0;
  m_marks[1] = mark1;
  m_mark_mode = mode;
  m_mark_choice = choice != 0 ? 1 : 0;
  update();
}

void CPngButton::SetCaptionStyle(const CaptionStyle& style) {
  m_caption = style;
  update();
}

ButtonFace CPngButton::CurrentFace() const {
  if (!isEnabled()) return ButtonFace::kDisabled;
  if (m_mark_mode) return ButtonFace::kMark;
  if (isDown()) return ButtonFace::kPressed;
  if (m_hover) return ButtonFace::kHover;
  if (m_selected) return ButtonFace::kSelected;
  return ButtonFace::kNormal;
}

QSize CPngButton::sizeHint() const { return size(); }

void CPngButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const ButtonFace face = CurrentFace();
  if (m_frame_on) {
    if (!m_last_face.isNull()) painter.drawPixmap(0, 0, m_last_face);
    QPen pen(ColourFromBgr(m_frame_colour));
    pen.setWidth(2);
    pen.setJoinStyle(Qt::MiterJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // A 2-pixel pen centred on the rectangle one pixel inside covers pixels 0..1 of each edge
    // band's inner side: the outline lies fully inside the client area.
    painter.drawRect(QRectF(1, 1, width() - 2, height() - 2));
  } else {
    const SkinPixmap* source = nullptr;
    switch (face) {
      case ButtonFace::kDisabled:
        source = &m_faces.disabled;
        break;
      case ButtonFace::kMark:
        source = &m_marks[m_mark_choice];
        break;
      case ButtonFace::kPressed:
        source = &m_faces.pressed;
        break;
      case ButtonFace::kHover:
        source = &m_faces.hover;
        break;
      case ButtonFace::kSelected:
        source = &m_faces.selected;
        break;
      case ButtonFace::kNormal:
        source = &m_faces.normal;
        break;
    }
    if (source != nullptr && !source->isNull()) {
      m_last_face = source->copy(QRect(m_origin, size()));
      if (m_last_face.size() != size()) {
        // The part beyond the state picture is black.
        QPixmap full(size());
        full.fill(Qt::black);
        QPainter(&full).drawPixmap(0, 0, m_last_face);
        m_last_face = full;
      }
      painter.drawPixmap(0, 0, m_last_face);
    }
  }
  DrawCaption(painter, face);
}

QFont CPngButton::CaptionFont() const {
  QFont font(m_caption.font_family);
  font.setPointSizeF(m_caption.point_size > 0 ? m_caption.point_size : 9.0);
  font.setWeight(m_caption.rotated ? QFont::Black : QFont::Normal);
  return font;
}

void CPngButton::DrawCaption(QPainter& painter, ButtonFace face) {
  if (m_caption.font_family.isEmpty() || text().isEmpty()) return;
  QColor colour = m_caption.normal;
  switch (face) {
    case ButtonFace::kDisabled:
      colour = m_caption.disabled;
      break;
    case ButtonFace::kPressed:
      colour = m_caption.pressed;
      break;
    case ButtonFace::kHover:
    case ButtonFace::kSelected:
      colour = m_caption.hover_or_selected;
      break;
    case ButtonFace::kMark:
    case ButtonFace::kNormal:
      break;
  }
  const QFont font = CaptionFont();
  painter.setRenderHint(QPainter::TextAntialiasing);
  painter.setFont(font);
  painter.setPen(colour);
  const QRect area = CaptionArea();
  if (!m_caption.rotated) {
    painter.drawText(area, m_caption.flags, text());
    return;
  }
  // Rotated captions are centred on the area from their rotated extent.
  const QFontMetricsF metrics(font);
  const QSizeF extent(metrics.horizontalAdvance(text()), metrics.height());
  painter.save();
  painter.translate(QRectF(area).center());
  painter.rotate(-m_caption.escapement / 10.0);
  painter.drawText(
      QRectF(-extent.width() / 2, -extent.height() / 2, extent.width(), extent.height()),
      Qt::AlignCenter | Qt::TextSingleLine, text());
  painter.restore();
}

void CPngButton::enterEvent(QEnterEvent* event) {
  m_hover = true;
  update();
  m_tooltip_timer.start();
  QAbstractButton::enterEvent(event);
}

void CPngButton::leaveEvent(QEvent* event) {
  m_hover = false;
  m_tooltip_timer.stop();
  QToolTip::hideText();
  update();
  QAbstractButton::leaveEvent(event);
}

void CPngButton::ResetHover() {
  if (!m_hover) return;
  m_hover = false;
  m_tooltip_timer.stop();
  update();
}

bool CPngButton::event(QEvent* event) {
  // The hover tooltip is shown by our own timer, with its own delay.
  if (event->type() == QEvent::ToolTip) return true;
  return QAbstractButton::event(event);
}

}  // namespace tessaron::ui
