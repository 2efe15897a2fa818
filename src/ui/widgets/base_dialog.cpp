#include "ui/widgets/base_dialog.h"

#include <QAbstractButton>
#include <QAction>
#include <QImageReader>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QThread>
#include <QTimer>
#include <QWindow>

#include <cstdio>
#include <cstdlib>

#include "base/trace.h"

#include "ui/widgets/skin_place.h"

namespace tessaron::ui {

namespace {
constexpr int kMinimumTimerMs = 10;

void TraceWork(const char* how, const char* what) {
  if (trace::Enabled(trace::Category::kUi))
    trace::Message(trace::Category::kUi, std::string(how) + " " + what);
}
}  // namespace

void EndProcessSilently() {
  std::fflush(nullptr);
  std::_Exit(0);
}

CBaseDialog::CBaseDialog(int template_id, QWidget* owner, std::filesystem::path layout_file,
                         std::filesystem::path skin_folder)
    : QDialog(owner, Qt::Dialog | Qt::FramelessWindowHint),
      m_template_id(template_id),
      m_layout_path(std::move(layout_file)),
      m_skin_folder(skin_folder.empty() ? m_layout_path.parent_path() : std::move(skin_folder)),
      m_layout(std::make_unique<text::IniFile>(m_layout_path)) {
  // The background is painted whole, cut-outs as transparent pixels; nothing needs erasing first.
  setAttribute(Qt::WA_TranslucentBackground);
  setAttribute(Qt::WA_OpaquePaintEvent);
  // Virtual at the time of the command: derived windows' OnOK / OnCancel.
  BindCommand(kIdOk, [this] { OnOK(); });
  BindCommand(kIdCancel, [this] { OnCancel(); });
}

CBaseDialog::~CBaseDialog() = default;

void CBaseDialog::Initialise() {
  if (!m_needs_init) return;
  m_needs_init = false;
  OnInitDialog();
}

void CBaseDialog::setVisible(bool visible) {
  if (visible) Initialise();
  QDialog::setVisible(visible);
}

void CBaseDialog::done(int result) {
  QDialog::done(result);
  m_needs_init = true;
}

void CBaseDialog::reject() { SendCommand(kIdCancel); }

void CBaseDialog::OnInitDialog() { LoadSkin(); }

void CBaseDialog::OnOK() {
  ReleaseSkin();
  QDialog::accept();
}

void CBaseDialog::OnCancel() { QDialog::reject(); }

void CBaseDialog::LoadSkin() {
  m_skin_loading = true;
  const text::SkinScreen screen = text::ReadSkinScreen(*m_layout);
  // An empty name points at the folder itself, which cannot be read as a picture either. The
  // size comes from the picture's header; the pictures are decoded when the window is first
  // shown, so a start hidden in the tray decodes none.
  m_background_file = m_skin_folder / screen.background;
  m_mask_file = m_skin_folder / screen.mask;
  const QSize size = QImageReader(QString::fromStdString(m_background_file.string())).size();
  if (!size.isValid()) EndProcessSilently();
  if (!QImageReader(QString::fromStdString(m_mask_file.string())).size().isValid())
    EndProcessSilently();
  m_background = QPixmap();
  m_mask = QImage();
  m_skin_decoded = false;
  m_state_pictures.clear();
  setFixedSize(size);
  if (isVisible()) DecodeSkin();
  update();
  m_skin_loading = false;
}

void CBaseDialog::DecodeSkin() {
  if (m_skin_decoded) return;
  m_skin_decoded = true;
  const QImage background = LoadSkinImage(m_background_file);
  if (background.isNull()) EndProcessSilently();
  const QImage mask = LoadSkinImage(m_mask_file);
  if (mask.isNull()) EndProcessSilently();
  m_background = QPixmap::fromImage(CutOutBackground(background, mask));
  m_mask = mask;
  const QRegion region = RegionFromMask(m_mask);
  if (!region.isEmpty()) setMask(region);
}

const QPixmap& CBaseDialog::Background() {
  DecodeSkin();
  return m_background;
}

void CBaseDialog::showEvent(QShowEvent* event) {
  // Before the window reaches the screen: its shape and background are there from the start.
  DecodeSkin();
  QDialog::showEvent(event);
}

void CBaseDialog::ReleaseSkin() {
  m_background = QPixmap();
  m_mask = QImage();
  m_skin_decoded = true;  // nothing to decode until the skin is loaded again
}

bool CBaseDialog::event(QEvent* event) {
  switch (event->type()) {
    case QEvent::WindowBlocked:  // a dialog opened over the window, often from a button under the
                                 // pointer
    case QEvent::Hide:
    case QEvent::Leave:
      for (CPngButton* button : findChildren<CPngButton*>()) button->ResetHover();
      break;
    default:
      break;
  }
  return QDialog::event(event);
}

void CBaseDialog::paintEvent(QPaintEvent*) {
  DecodeSkin();  // drawn without being shown: grabbed into a picture
  if (m_background.isNull()) return;
  QPainter painter(this);
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  painter.drawPixmap(0, 0, m_background);
}

void CBaseDialog::mousePressEvent(QMouseEvent* event) {
  // Presses on controls never arrive here: buttons take them. Only the background drags.
  if (event->button() != Qt::LeftButton) return QDialog::mousePressEvent(event);
  event->accept();
  if (QWindow* window = windowHandle(); window != nullptr && window->startSystemMove()) return;
  m_dragging = true;
  m_drag_offset = event->globalPosition().toPoint() - frameGeometry().topLeft();
}

void CBaseDialog::mouseMoveEvent(QMouseEvent* event) {
  if (!m_dragging) return QDialog::mouseMoveEvent(event);
  move(event->globalPosition().toPoint() - m_drag_offset);
  event->accept();
}

void CBaseDialog::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) m_dragging = false;
  QDialog::mouseReleaseEvent(event);
}

void CBaseDialog::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
      event->accept();
      return;
    default:
      QDialog::keyPressEvent(event);
  }
}

// --- Controls ---

void CBaseDialog::RegisterControl(int id, QWidget* control) {
  if (QWidget* old = m_controls.value(id); old != nullptr && old != control) {
    if (auto* button = qobject_cast<QAbstractButton*>(old))
      disconnect(button, nullptr, this, nullptr);
  }
  m_controls.insert(id, control);
  if (control == nullptr) return;
  if (control->objectName().isEmpty()) control->setObjectName(QStringLiteral("control_%1").arg(id));
  if (auto* button = qobject_cast<QAbstractButton*>(control)) {
    disconnect(button, &QAbstractButton::clicked, this, nullptr);
    connect(button, &QAbstractButton::clicked, this, [this, id] { SendCommand(id); });
  }
}

QWidget* CBaseDialog::Control(int id) const { return m_controls.value(id); }

int CBaseDialog::ControlId(const QWidget* control) const {
  for (auto it = m_controls.cbegin(); it != m_controls.cend(); ++it) {
    if (it.value() == control) return it.key();
  }
  return -1;
}

CPngButton* CBaseDialog::PlaceImageButton(int id, std::string_view key, const ButtonFaces& faces,
                                          text::DisableRule rule) {
  CPngButton* button = Button(id);
  if (button == nullptr) {
    button = new CPngButton(this);
    RegisterControl(id, button);
  }
  ui::PlaceImageButton(button, *m_layout, key, faces, rule);
  return button;
}

text::SkinRect CBaseDialog::PlaceControl(int id, std::string_view key, text::DisableRule rule) {
  return ui::PlaceControl(Control(id), *m_layout, key, rule);
}

text::SkinRect CBaseDialog::MoveControl(int id, std::string_view key) {
  return ui::MoveControl(Control(id), *m_layout, key);
}

// --- Pictures ---

SkinPixmap CBaseDialog::StatePicture(const std::string& file_name) {
  auto it = m_state_pictures.find(file_name);
  if (it != m_state_pictures.end()) return it->second;
  // Decoded when first drawn: a start hidden in the tray draws none of them.
  SkinPixmap picture([file = m_skin_folder / file_name, client = size()] {
    return LoadStatePicture(file, client);
  });
  m_state_pictures.emplace(file_name, picture);
  return picture;
}

ButtonFaces CBaseDialog::Faces(const std::string& normal, const std::string& hover,
                               const std::string& pressed, const std::string& disabled,
                               const std::string& selected) {
  return ButtonFaces{StatePicture(normal), StatePicture(hover), StatePicture(pressed),
                     StatePicture(disabled), StatePicture(selected)};
}

QPixmap CBaseDialog::SkinPicture(const std::string& file_name) const {
  const QImage image = LoadSkinImage(m_skin_folder / file_name);
  return image.isNull() ? QPixmap() : QPixmap::fromImage(image);
}

// --- Commands ---

void CBaseDialog::BindCommand(int id, std::function<void()> slot) {
  m_commands[id] = std::move(slot);
}

void CBaseDialog::SendCommand(int id) {
  emit CommandSent(id);
  const auto bound = m_commands.find(id);
  if (bound == m_commands.end()) return;
  // A copy: the slot may bind the command anew while it runs.
  const std::function<void()> slot = bound->second;
  slot();
}

void CBaseDialog::PostCommand(int id) {
  QMetaObject::invokeMethod(
      this, [this, id] { SendCommand(id); }, Qt::QueuedConnection);
}

QAction* CBaseDialog::AddMenuCommand(QMenu* menu, int id, const QString& text) {
  QAction* action = menu->addAction(text);
  action->setData(id);
  connect(action, &QAction::triggered, this, [this, id] { SendCommand(id); });
  return action;
}

// --- Timers ---

void CBaseDialog::StartTimer(int id, int ms) {
  if (QThread::currentThread() != thread()) {
    QMetaObject::invokeMethod(
        this, [this, id, ms] { StartTimer(id, ms); }, Qt::QueuedConnection);
    return;
  }
  QTimer*& timer = m_timers[id];
  if (timer == nullptr) {
    timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, [this, id] { TimerTick(id); });
  }
  timer->start(ms < kMinimumTimerMs ? kMinimumTimerMs : ms);
}

void CBaseDialog::StopTimer(int id) {
  if (QThread::currentThread() != thread()) {
    QMetaObject::invokeMethod(
        this, [this, id] { StopTimer(id); }, Qt::QueuedConnection);
    return;
  }
  auto it = m_timers.find(id);
  if (it != m_timers.end()) it->second->stop();
}

void CBaseDialog::BindTimer(int id, std::function<void()> slot) {
  m_timer_slots[id] = std::move(slot);
}

void CBaseDialog::TimerTick(int id) {
  const auto bound = m_timer_slots.find(id);
  if (bound == m_timer_slots.end()) {
    StopTimer(id);  // nothing needs it
    return;
  }
  // A copy: the slot may bind the timer anew while it runs.
  const std::function<void()> slot = bound->second;
  slot();
}

bool CBaseDialog::TimerRunning(int id) const {
  auto it = m_timers.find(id);
  return it != m_timers.end() && it->second->isActive();
}

// --- Requests ---

void CBaseDialog::PostToWindow(const char* what, std::function<void()> slot) {
  QMetaObject::invokeMethod(
      this,
      [what, slot = std::move(slot)] {
        TraceWork("posted", what);
        slot();
        // Its end too: the start-up benchmark times the program to the end of "init".
        TraceWork("handled", what);
      },
      Qt::QueuedConnection);
}

void CBaseDialog::SendToWindow(const char* what, std::function<void()> slot) {
  if (QThread::currentThread() == thread()) {
    TraceWork("sent", what);
    slot();
    return;
  }
  QMetaObject::invokeMethod(
      this,
      [what, &slot] {
        TraceWork("sent", what);
        slot();
      },
      Qt::BlockingQueuedConnection);
}

}  // namespace tessaron::ui
