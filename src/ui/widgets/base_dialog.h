#pragma once

#include <QDialog>
#include <QHash>
#include <QImage>
#include <QPixmap>
#include <QPoint>
#include <QPointer>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "text/ini_file.h"
#include "text/skin_layout.h"
#include "ui/widgets/png_button.h"

class QAction;
class QMenu;
class QTimer;

namespace tessaron::ui {

// Command ids every dialog shares.
inline constexpr int kIdOk = 1;
inline constexpr int kIdCancel = 2;

// A frameless window whose size is its background picture, whose outline follows its mask
// picture and which the user moves by dragging its background. It is also the framework the
// program's windows are written on:
//  - controls addressed by numeric id (RegisterControl / Control / Button); clicks of registered
//    buttons and chosen menu items run the slot bound to their id (BindCommand); 1 runs OnOK and
//    2 (also the window manager's close) OnCancel unless bound anew, and unbound ids do nothing;
//  - timers by id, startable from any thread (StartTimer / StopTimer), whose ticks run the slot
//    bound to their id (BindTimer);
//  - work handed to the window's thread from any thread (PostToWindow queued; SendToWindow blocks
//    a calling thread until the window has run it, or runs at once on the window's own thread);
//  - skin helpers that read the window's layout file and state pictures.
// OnInitDialog runs before the window is first shown and again before it is shown after it was
// closed (done()), so skin edits show at the next opening.
class CBaseDialog : public QDialog {
  Q_OBJECT
 public:
  // `skin_folder` defaults to the folder of `layout_file`.
  CBaseDialog(int template_id, QWidget* owner, std::filesystem::path layout_file,
              std::filesystem::path skin_folder = {});
  ~CBaseDialog() override;

  int TemplateId() const { return m_template_id; }
  const std::filesystem::path& LayoutPath() const { return m_layout_path; }
  const std::filesystem::path& SkinFolder() const { return m_skin_folder; }
  const text::IniFile& Layout() const { return *m_layout; }

  // Runs OnInitDialog now unless it already ran for this opening (the main window initialises
  // while hidden; other windows are initialised by show() / exec()).
  void Initialise();
  bool SkinLoading() const { return m_skin_loading; }
  // The background as drawn (decoded on first use).
  const QPixmap& Background();

  // --- Controls by id ---
  // Registers `control` under `id` (replacing an earlier one); a button's clicks then send
  // command `id`. The control gets the object name "control_<id>" unless it has one.
  void RegisterControl(int id, QWidget* control);
  QWidget* Control(int id) const;
  template <class T>
  T* ControlAs(int id) const {
    return qobject_cast<T*>(Control(id));
  }
  CPngButton* Button(int id) const { return ControlAs<CPngButton>(id); }
  // The id a control was registered under, or -1.
  int ControlId(const QWidget* control) const;
  // Creates (or returns the registered) image button `id`, places it by `key` and sets its faces.
  CPngButton* PlaceImageButton(int id, std::string_view key, const ButtonFaces& faces,
                               text::DisableRule rule = text::DisableRule::kDisableAtOneOne);
  // Place control / Move control of a registered control (nothing when `id` is unknown).
  text::SkinRect PlaceControl(int id, std::string_view key,
                              text::DisableRule rule = text::DisableRule::kDisableAtOneOne);
  text::SkinRect MoveControl(int id, std::string_view key);

  // --- Skin pictures ---
  // A state picture of the skin folder, decoded once per opening when first drawn; a picture with
  // transparency is drawn into one 100 pixels larger than the window, black when the file cannot
  // be read.
  SkinPixmap StatePicture(const std::string& file_name);
  ButtonFaces Faces(const std::string& normal, const std::string& hover, const std::string& pressed,
                    const std::string& disabled, const std::string& selected);
  // Another picture of the skin folder (lighting bitmaps, marks); null when missing.
  QPixmap SkinPicture(const std::string& file_name) const;

  // --- Commands ---
  // Command `id` runs `slot` from now on (in place of an earlier slot).
  void BindCommand(int id, std::function<void()> slot);
  template <class Window>
  void BindCommand(int id, Window* window, void (Window::*slot)()) {
    BindCommand(id, [window, slot] { (window->*slot)(); });
  }
  // Runs command `id` at once / later from the event queue (CommandSent first). PostCommand is
  // safe from any thread.
  void SendCommand(int id);
  void PostCommand(int id);
  // Adds a menu item whose choice runs command `id`.
  QAction* AddMenuCommand(QMenu* menu, int id, const QString& text);

  // --- Timers ---
  // (Re)starts timer `id` with period `ms` (below 10 ms counts as 10 ms); periodic until stopped.
  // Safe from any thread. A timer without a bound slot is stopped at its first tick.
  void StartTimer(int id, int ms);
  void StopTimer(int id);
  bool TimerRunning(int id) const;
  // Each tick of timer `id` runs `slot` from now on (in place of an earlier slot).
  void BindTimer(int id, std::function<void()> slot);
  // One tick of timer `id`, now, whether it runs or not.
  void TimerTick(int id);

  // --- Work on the window's thread; `what` names it in the ui trace ---
  // Queued; safe from any thread while the window exists.
  void PostToWindow(const char* what, std::function<void()> slot);
  // On the window's thread: runs at once. From another thread: waits until the window's thread
  // has run it (so the window's thread must not wait on the caller at the same time).
  void SendToWindow(const char* what, std::function<void()> slot);

  // Enter and Escape never close a skinned window.
  void reject() override;
  void done(int result) override;
  void setVisible(bool visible) override;

 signals:
  // Command `id` is about to run: for those who watch a command that another part runs.
  void CommandSent(int id);

 protected:
  // Loads the skin (background, size, shape). Derived windows call this first, then set up their
  // controls. Runs on every opening.
  virtual void OnInitDialog();
  // Releases the skin pictures, then closes with Accepted.
  virtual void OnOK();
  // Closes with Rejected.
  virtual void OnCancel();

  // Size from section SCREEN's background; background and shape follow when the window is first
  // shown. Ends the process (exit code 0, no message) when the background or mask cannot be read,
  // or, when shown, cannot be decoded.
  void LoadSkin();
  void DecodeSkin();
  void ReleaseSkin();

  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  int m_template_id;
  std::filesystem::path m_layout_path;
  std::filesystem::path m_skin_folder;
  std::unique_ptr<text::IniFile> m_layout;
  std::filesystem::path m_background_file;
  std::filesystem::path m_mask_file;
  QPixmap m_background;
  QImage m_mask;
  bool m_skin_decoded = true;
  bool m_skin_loading = false;
  bool m_needs_init = true;
  QHash<int, QPointer<QWidget>> m_controls;
  std::map<int, std::function<void()>> m_commands;
  std::map<std::string, SkinPixmap> m_state_pictures;
  std::map<int, QTimer*> m_timers;
  std::map<int, std::function<void()>> m_timer_slots;
  bool m_dragging = false;
  QPoint m_drag_offset;
};

// Ends the process at once with exit code 0 and no message: what a skin without its background
// or mask does.
[[noreturn]] void EndProcessSilently();

}  // namespace tessaron::ui
