#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QMargins>
#include <QPixmap>
#include <QPoint>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <memory>

namespace tessaron::ui {

// A skin picture that is decoded when it is first needed: a window started hidden in the tray
// decodes none. Copies share the picture, so it is decoded once however many buttons show it.
// UI thread only.
class SkinPixmap {
 public:
  SkinPixmap() = default;
  SkinPixmap(QPixmap pixmap);  // NOLINT(google-explicit-constructor): a decoded one
  explicit SkinPixmap(std::function<QPixmap()> decode);

  const QPixmap& get() const;
  bool isNull() const { return get().isNull(); }
  QImage toImage() const { return get().toImage(); }
  QPixmap copy(const QRect& rect) const { return get().copy(rect); }
  // Whether it has been decoded (or was given decoded).
  bool decoded() const { return m_shared == nullptr || !m_shared->decode; }

 private:
  struct Shared {
    std::function<QPixmap()> decode;
    QPixmap pixmap;
  };
  std::shared_ptr<Shared> m_shared;
};

// The five state pictures of an image button. Each is a full-window picture; the button shows the
// area at its face origin with its own size.
struct ButtonFaces {
  SkinPixmap normal;
  SkinPixmap hover;
  SkinPixmap pressed;
  SkinPixmap disabled;
  SkinPixmap selected;
};

// What the button draws as its face, in the order it is chosen.
enum class ButtonFace { kDisabled, kMark, kPressed, kHover, kSelected, kNormal };

struct CaptionStyle {
  QString font_family;  // empty: no caption is drawn
  qreal point_size = 9.0;
  QColor normal = QColor(0xE6, 0xE8, 0xEE);
  QColor hover_or_selected = QColor(0xFF, 0xFF, 0xFF);
  QColor pressed = QColor(0xFF, 0xFF, 0xFF);
  QColor disabled = QColor(0x70, 0x74, 0x80);
  QMargins margins;  // the caption's rectangle is the client area moved by these
  int flags = Qt::AlignCenter | Qt::TextSingleLine;  // Qt::AlignmentFlag | Qt::TextFlag
  bool rotated = false;  // draw at `escapement` (tenths of a degree, counter-clockwise), heavy
  int escapement = 0;
};

// An owner-drawn button whose faces are cut from full-window state pictures.
class CPngButton : public QAbstractButton {
  Q_OBJECT
 public:
  static constexpr int kHoverTooltipDelayMs = 300;

  explicit CPngButton(QWidget* parent = nullptr);

  // Face origin (x, y) in the state pictures, shared by all five faces.
  void SetFaces(int x, int y, const ButtonFaces& faces);
  QPoint FaceOrigin() const { return m_origin; }
  const ButtonFaces& Faces() const { return m_faces; }

  void SetSelected(bool selected);
  bool IsSelected() const { return m_selected; }

  // Colour-frame mode: instead of its face the button keeps what it showed last and draws a
  // 2-pixel outline in `colour` (0x00BBGGRR) one pixel inside its client area. `value` is kept
  // (at most 100) but not drawn. With on = false the button shows its face again.
  void SetColourFrame(uint32_t colour, int value, bool on);
  bool ColourFrameOn() const { return m_frame_on; }
  uint32_t ColourFrameColour() const { return m_frame_colour; }
  int ColourFrameValue() const { return m_frame_value; }

  // Mark mode: the button shows mark bitmap `choice` (0 or 1) instead of its state faces (a
  // disabled button still shows its disabled face). Marks are cut at the face origin too.
  void SetMarks(const SkinPixmap& mark0, const SkinPixmap& mark1, bool mode, int choice);
  bool MarkMode() const { return m_mark_mode; }
  int MarkChoice() const { return m_mark_choice; }

  void SetCaptionStyle(const CaptionStyle& style);
  const CaptionStyle& GetCaptionStyle() const { return m_caption; }
  // The font and the rectangle the caption is drawn with.
  QFont CaptionFont() const;
  QRect CaptionArea() const { return rect().marginsRemoved(m_caption.margins); }
  // The text shown on hover after kHoverTooltipDelayMs.
  void SetTooltipText(const QString& text) { m_tooltip = text; }
  const QString& TooltipText() const { return m_tooltip; }

  bool IsHovered() const { return m_hover; }
  // Ends the hover look (the window was blocked or hidden under the pointer).
  void ResetHover();
  // The face the button draws in its present state.
  ButtonFace CurrentFace() const;

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void DrawCaption(class QPainter& painter, ButtonFace face);

  QPoint m_origin;
  ButtonFaces m_faces;
  bool m_selected = false;
  bool m_hover = false;
  bool m_frame_on = false;
  uint32_t m_frame_colour = 0;
  int m_frame_value = 0;
  bool m_mark_mode = false;
  int m_mark_choice = 0;
  SkinPixmap m_marks[2];
  CaptionStyle m_caption;
  QString m_tooltip;
  QTimer m_tooltip_timer;
  // What the button drew last outside colour-frame mode; the frame is drawn over it.
  QPixmap m_last_face;
};

// 0x00BBGGRR to QColor and back.
QColor ColourFromBgr(uint32_t bgr);
uint32_t BgrFromColour(const QColor& colour);

}  // namespace tessaron::ui
