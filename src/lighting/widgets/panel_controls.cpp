#include "lighting/widgets/panel_controls.h"

#include <QColor>
#include <QGridLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QWidgetAction>

#include <algorithm>

#include "base/prompter.h"
#include "ui/widgets/png_button.h"

namespace tessaron::lighting {

// ---- CPictureControl

CPictureControl::CPictureControl(QWidget* parent) : QAbstractButton(parent) {
  setFocusPolicy(Qt::NoFocus);
}

void CPictureControl::SetPicture(const QString& name, const QPixmap& picture) {
  if (name == m_name && picture.cacheKey() == m_picture.cacheKey()) return;
  m_name = name;
  m_picture = picture;
  update();
}

void CPictureControl::paintEvent(QPaintEvent*) {
  if (m_picture.isNull()) return;
  QPainter painter(this);
  painter.drawPixmap(0, 0, m_picture);
}

// ---- CBitmapSlider

namespace {
constexpr int kLastPosition = CBitmapSlider::kPositions - 1;
constexpr int kTrackMargin = 11;  // where the thumb's centre stops at either end
}  // namespace

CBitmapSlider::CBitmapSlider(int control_id, QWidget* parent) : QWidget(parent), m_id(control_id) {
  setFocusPolicy(Qt::StrongFocus);
}

void CBitmapSlider::SetPosition(int position) {
  position = std::clamp(position, 0, kLastPosition);
  if (position == m_position) return;
  m_position = position;
  update();
}

void CBitmapSlider::SetFace(const QString& name, const QPixmap& face) {
  m_face_name = name;
  m_face = face;
  update();
}

int CBitmapSlider::PositionAt(int x) const {
  const int margin = std::min(kTrackMargin, width() / 4);
  const int track = std::max(1, width() - 2 * margin);
  const int offset = std::clamp(x - margin, 0, track);
  return (offset * kLastPosition + track / 2) / track;
}

void CBitmapSlider::MoveTo(int position) {
  position = std::clamp(position, 0, kLastPosition);
  if (position == m_position) return;
  m_position = position;
  update();
  if (m_notify) m_notify(m_id, position);
}

void CBitmapSlider::paintEvent(QPaintEvent*) {
  if (m_face.isNull()) return;
  QPainter painter(this);
  painter.drawPixmap(0, 0, m_face);
}

void CBitmapSlider::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  MoveTo(PositionAt(event->position().toPoint().x()));
}

void CBitmapSlider::mouseMoveEvent(QMouseEvent* event) {
  if (!(event->buttons() & Qt::LeftButton)) return QWidget::mouseMoveEvent(event);
  MoveTo(PositionAt(event->position().toPoint().x()));
}

void CBitmapSlider::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Down:
      MoveTo(m_position - 1);
      break;
    case Qt::Key_Right:
    case Qt::Key_Up:
      MoveTo(m_position + 1);
      break;
    case Qt::Key_PageDown:
      MoveTo(m_position - 5);
      break;
    case Qt::Key_PageUp:
      MoveTo(m_position + 5);
      break;
    case Qt::Key_Home:
      MoveTo(0);
      break;
    case Qt::Key_End:
      MoveTo(kLastPosition);
      break;
    default:
      return QWidget::keyPressEvent(event);
  }
  event->accept();
}

void CBitmapSlider::wheelEvent(QWheelEvent* event) {
  const int steps = event->angleDelta().y() / 120;
  if (steps != 0) MoveTo(m_position + steps);
  event->accept();
}

// ---- CColourPickerButton

const std::vector<uint32_t>& CColourPickerButton::Palette() {
  // Four rows of ten: greys, then ten hues full, deep and pale.
  static const std::vector<uint32_t> palette = [] {
    std::vector<uint32_t> colours;
    for (int i = 0; i < kPaletteColumns; ++i) {
      const int v = i * 255 / (kPaletteColumns - 1);
      colours.push_back(ui::BgrFromColour(QColor(v, v, v)));
    }
    const int hues[kPaletteColumns] = {0, 30, 55, 90, 120, 165, 185, 220, 270, 310};
    for (const auto& [saturation, value] : {std::pair{255, 255}, {255, 150}, {110, 255}}) {
      for (int hue : hues)
        colours.push_back(ui::BgrFromColour(QColor::fromHsv(hue, saturation, value)));
    }
    return colours;
  }();
  return palette;
}

CColourPickerButton::CColourPickerButton(Prompter& prompter, QWidget* parent)
    : QAbstractButton(parent), m_prompter(prompter) {
  setFocusPolicy(Qt::NoFocus);
  connect(this, &QAbstractButton::clicked, this, &CColourPickerButton::DropDown);
}

void CColourPickerButton::SetColour(uint32_t colour) {
  colour &= 0x00FFFFFFu;
  if (colour == m_colour) return;
  m_colour = colour;
  update();
}

void CColourPickerButton::Choose(uint32_t colour) {
  SetColour(colour);
  if (m_notify) m_notify(m_colour);
}

void CColourPickerButton::ChooseOther() {
  if (const auto colour = m_prompter.ChooseColour(m_colour)) Choose(*colour);
}

void CColourPickerButton::DropDown() {
  QMenu menu(this);
  auto* panel = new QWidget(&menu);
  auto* column = new QVBoxLayout(panel);
  column->setContentsMargins(6, 6, 6, 6);
  auto* grid = new QGridLayout;
  grid->setSpacing(3);
  const auto& palette = Palette();
  for (size_t i = 0; i < palette.size(); ++i) {
    const uint32_t colour = palette[i];
    auto* cell = new QToolButton(panel);
    cell->setFixedSize(18, 18);
    cell->setAutoRaise(false);
    cell->setStyleSheet(QStringLiteral("background:%1;border:1px solid #202020;")
                            .arg(ui::ColourFromBgr(colour).name()));
    connect(cell, &QToolButton::clicked, &menu, [this, &menu, colour] {
      menu.close();
      Choose(colour);
    });
    grid->addWidget(cell, static_cast<int>(i) / kPaletteColumns,
                    static_cast<int>(i) % kPaletteColumns);
  }
  column->addLayout(grid);
  auto* other = new QPushButton(QStringLiteral("other"), panel);
  bool wants_other = false;
  connect(other, &QPushButton::clicked, &menu, [&menu, &wants_other] {
    wants_other = true;
    menu.close();
  });
  column->addWidget(other);
  auto* action = new QWidgetAction(&menu);
  action->setDefaultWidget(panel);
  menu.addAction(action);
  menu.exec(mapToGlobal(QPoint(0, height())));
  // The colour dialog opens after the drop-down has gone.
  if (wants_other) ChooseOther();
}

void CColourPickerButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF r = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
  painter.setPen(QPen(QColor(0x3C, 0x41, 0x4E), 1));
  painter.setBrush(QColor(0x2A, 0x2E, 0x37));
  painter.drawRoundedRect(r, 5, 5);
  painter.setPen(Qt::NoPen);
  painter.setBrush(ui::ColourFromBgr(m_colour));
  const QRectF swatch = r.adjusted(4, 4, -14, -4);
  painter.drawRoundedRect(swatch, 3, 3);
  // The drop-down mark.
  painter.setBrush(QColor(0xC8, 0xCC, 0xD6));
  const QPointF c(r.right() - 7, r.center().y());
  const QPointF tri[3] = {c + QPointF(-3, -2), c + QPointF(3, -2), c + QPointF(0, 2)};
  painter.drawPolygon(tri, 3);
}

}  // namespace tessaron::lighting
