#pragma once

#include <QAbstractButton>
#include <QPixmap>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <vector>

namespace tessaron {
class Prompter;
}

namespace tessaron::lighting {

// A skin bitmap shown 1:1 from the control's top-left corner; clickable when the panel connects
// to it. Remembers the name of the bitmap it shows, so what the user sees can be asked by name
// even where a skin lacks the file (the picture then stays empty).
class CPictureControl : public QAbstractButton {
  Q_OBJECT
 public:
  explicit CPictureControl(QWidget* parent = nullptr);

  void SetPicture(const QString& name, const QPixmap& picture);
  const QString& PictureName() const { return m_name; }
  const QPixmap& Picture() const { return m_picture; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString m_name;
  QPixmap m_picture;
};

// A slider of 25 positions (0..24) drawn entirely by its face bitmap, which the owner sets for
// each position. Every change the user makes is reported with the control id and the position.
class CBitmapSlider : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kPositions = 25;
  using Notify = std::function<void(int control_id, int position)>;

  CBitmapSlider(int control_id, QWidget* parent = nullptr);

  void SetNotify(Notify notify) { m_notify = std::move(notify); }
  // Sets the position without reporting it.
  void SetPosition(int position);
  int Position() const { return m_position; }
  void SetFace(const QString& name, const QPixmap& face);
  const QString& FaceName() const { return m_face_name; }

  // The position under x (client pixels): the thumb's track leaves a margin at both ends.
  int PositionAt(int x) const;
  // As a user's move: sets the position and reports it when it changed.
  void MoveTo(int position);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  int m_id;
  int m_position = 0;
  Notify m_notify;
  QString m_face_name;
  QPixmap m_face;
};

// A button showing a colour; a click drops down the standard palette (10 columns) and an "other"
// entry that asks the Prompter for a free colour. There is no automatic entry. Colours are
// 0x00BBGGRR.
class CColourPickerButton : public QAbstractButton {
  Q_OBJECT
 public:
  static constexpr int kPaletteColumns = 10;
  using Notify = std::function<void(uint32_t colour)>;

  CColourPickerButton(Prompter& prompter, QWidget* parent = nullptr);

  static const std::vector<uint32_t>& Palette();

  void SetNotify(Notify notify) { m_notify = std::move(notify); }
  void SetColour(uint32_t colour);
  uint32_t Colour() const { return m_colour; }

  // What a choice in the drop-down does: show the colour, then report it.
  void Choose(uint32_t colour);
  // The "other" entry: the colour dialog through the Prompter; a cancel changes nothing.
  void ChooseOther();
  // Drops the palette down below the button.
  void DropDown();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Prompter& m_prompter;
  Notify m_notify;
  uint32_t m_colour = 0;
};

}  // namespace tessaron::lighting
