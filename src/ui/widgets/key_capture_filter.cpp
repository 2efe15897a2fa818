#include "ui/widgets/key_capture_filter.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>

#include <array>
#include <utility>

#include "keys/key_capture.h"
#include "keys/key_tables.h"

namespace tessaron::ui {

namespace {

// clang-format off
constexpr std::array<std::pair<int, uint8_t>, 50> kQtKeyTable = {{
    {Qt::Key_Escape, 0x1B},     {Qt::Key_Tab, 0x09},           {Qt::Key_Backtab, 0x09},
    {Qt::Key_Backspace, 0x08},  {Qt::Key_Return, 0x0D},        {Qt::Key_Enter, 0x0D},
    {Qt::Key_Insert, 0x2D},     {Qt::Key_Delete, 0x2E},        {Qt::Key_Pause, 0x13},
    {Qt::Key_Print, 0x2C},      {Qt::Key_SysReq, 0x2C},        {Qt::Key_Home, 0x24},
    {Qt::Key_End, 0x23},        {Qt::Key_Left, 0x25},          {Qt::Key_Up, 0x26},
    {Qt::Key_Right, 0x27},      {Qt::Key_Down, 0x28},          {Qt::Key_PageUp, 0x21},
    {Qt::Key_PageDown, 0x22},   {Qt::Key_Shift, 0x10},         {Qt::Key_Control, 0x11},
    {Qt::Key_Alt, 0x12},        {Qt::Key_Meta, 0x5B},          {Qt::Key_Super_L, 0x5B},
    {Qt::Key_Super_R, 0x5C},    {Qt::Key_Menu, 0x5D},          {Qt::Key_CapsLock, 0x14},
    {Qt::Key_NumLock, 0x90},    {Qt::Key_ScrollLock, 0x91},    {Qt::Key_Space, 0x20},
    {Qt::Key_Minus, 0xBD},      {Qt::Key_Equal, 0xBB},         {Qt::Key_BracketLeft, 0xDB},
    {Qt::Key_BracketRight, 0xDD}, {Qt::Key_Backslash, 0xDC},   {Qt::Key_Semicolon, 0xBA},
    {Qt::Key_Apostrophe, 0xDE}, {Qt::Key_QuoteLeft, 0xC0},     {Qt::Key_Comma, 0xBC},
    {Qt::Key_Period, 0xBE},     {Qt::Key_Slash, 0xBF},         {Qt::Key_Asterisk, 0x6A},
    {Qt::Key_Plus, 0x6B},       {Qt::Key_VolumeUp, 0xAF},      {Qt::Key_VolumeDown, 0xAE},
    {Qt::Key_VolumeMute, 0xAD}, {Qt::Key_MediaTogglePlayPause, 0xB3}, {Qt::Key_MediaNext, 0xB0},
    {Qt::Key_MediaPrevious, 0xB1}, {Qt::Key_MediaStop, 0xB2},
}};
// clang-format on

bool OnWindows() { return QGuiApplication::platformName() == QLatin1String("windows"); }

}  // namespace

uint8_t VirtualKeyOfQtKey(int qt_key, bool keypad) {
  if (qt_key >= Qt::Key_A && qt_key <= Qt::Key_Z)
    return static_cast<uint8_t>(0x41 + qt_key - Qt::Key_A);
  if (qt_key >= Qt::Key_0 && qt_key <= Qt::Key_9) {
    return static_cast<uint8_t>((keypad ? 0x60 : 0x30) + qt_key - Qt::Key_0);
  }
  if (qt_key >= Qt::Key_F1 && qt_key <= Qt::Key_F24)
    return static_cast<uint8_t>(0x70 + qt_key - Qt::Key_F1);
  if (keypad) {
    if (qt_key == Qt::Key_Minus) return 0x6D;
    if (qt_key == Qt::Key_Period) return 0x6E;
    if (qt_key == Qt::Key_Slash) return 0x6F;
  }
  for (const auto& [key, vk] : kQtKeyTable) {
    if (key == qt_key) return vk;
  }
  return 0;
}

uint16_t KeyCodeOfEvent(const QKeyEvent& event) {
  const quint32 scan = event.nativeScanCode();
  if (OnWindows() && scan != 0) {
    return keys::KeyCodeFromNative(keys::NativeKeyFromWindows(event.nativeVirtualKey(), scan));
  }
  if (!OnWindows() && scan > keys::kXKeycodeOffset && scan - keys::kXKeycodeOffset <= 0xFFFF) {
    if (auto native =
            keys::NativeKeyFromEvdev(static_cast<uint16_t>(scan - keys::kXKeycodeOffset))) {
      return keys::KeyCodeFromNative(*native);
    }
    return 0;
  }
  const bool keypad = event.modifiers().testFlag(Qt::KeypadModifier);
  const uint8_t vk = VirtualKeyOfQtKey(event.key(), keypad);
  if (vk == 0) return 0;
  uint16_t code = keys::KeyCodeFromEvent(vk, 0);
  // Without a scan code the keypad's Enter cannot be told apart by its virtual key.
  if (keypad && code == 0x01C) code = 0x11C;
  return code;
}

KeyCaptureFilter::KeyCaptureFilter(Handler handler, QObject* parent)
    : QObject(parent), m_handler(std::move(handler)) {}

KeyCaptureFilter::~KeyCaptureFilter() { Remove(); }

void KeyCaptureFilter::Install() {
  if (m_installed || QCoreApplication::instance() == nullptr) return;
  QCoreApplication::instance()->installEventFilter(this);
  m_installed = true;
}

void KeyCaptureFilter::Remove() {
  if (!m_installed) return;
  if (QCoreApplication::instance() != nullptr)
    QCoreApplication::instance()->removeEventFilter(this);
  m_installed = false;
}

bool KeyCaptureFilter::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::ShortcutOverride) {
    return QObject::eventFilter(watched, event);
  }
  // A key event travels from the focus widget up to its window; the handler sees it once.
  if (!watched->isWidgetType()) return false;
  auto* key_event = static_cast<QKeyEvent*>(event);
  const uint16_t code = KeyCodeOfEvent(*key_event);
  if (type == QEvent::ShortcutOverride) {
    // Claim the key from shortcuts when it will be taken; the press itself follows.
    if (code == 0 || keys::IsMediaKey(code) != 0) return false;
    event->accept();
    return true;
  }
  const CapturedKey key{code, type == QEvent::KeyRelease, key_event->isAutoRepeat(),
                        static_cast<uint32_t>(key_event->timestamp())};
  if (m_handler && m_handler(key)) {
    event->accept();
    return true;
  }
  return false;
}

}  // namespace tessaron::ui
