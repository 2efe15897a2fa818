#pragma once

#include <QElapsedTimer>
#include <QIcon>
#include <QMenu>
#include <QObject>
#include <QString>
#include <QSystemTrayIcon>

#include <functional>
#include <memory>

namespace tessaron::app {

class TrayHostWatch;

// The program's presence in the notification area: the icon shows whether the keyboard is
// attached, a click opens the window, the context menu offers open, about and exit.
// StatusNotifierItem hosts send a single activation, XEmbed trays a click and then a double
// click; either runs the default item once. Without a tray host "shown" stays false and icon
// changes are only remembered. A host that appears later (a panel started after the program)
// gets the icon as it should look then; a host that leaves clears "shown". Both are announced
// by shownChanged, so the window can move between the tray and a window reachable without one.
class CTrayIcon final : public QObject {
  Q_OBJECT

 public:
  static constexpr int kMenuId = 140;
  static constexpr int kIconNoKeyboard = 128;
  static constexpr int kIconKeyboard = 141;
  static constexpr int kIconIndication = 142;
  static constexpr int kCommandOpen = 32771;
  static constexpr int kCommandAbout = 32773;
  static constexpr int kCommandExit = 32774;
  static constexpr int kTooltipMax = 127;

  using IconLoader = std::function<QIcon(int icon_id)>;
  // Called with the context menu just before it shows; relabels the three items.
  using MenuPreparer = std::function<void(QMenu& menu)>;

  explicit CTrayIcon(IconLoader loader, QObject* parent = nullptr);
  ~CTrayIcon() override;

  // Adds the icon; returns "shown" (false when no notification area exists).
  bool Create(const QString& tooltip, int icon_id);
  void Remove();
  void SetIcon(int icon_id);
  void SetTooltip(const QString& text);
  void SetMenuPreparer(MenuPreparer preparer) { m_prepare = std::move(preparer); }

  // The icon ids of the window's view: shown now, and the one to restore after an indication.
  void ShowIcon(int icon_id);
  void SetAndRemember(int icon_id);
  void Restore() { ShowIcon(m_remembered); }
  void Indicate() { ShowIcon(kIconIndication); }

  bool shown() const { return m_shown; }
  int shownIcon() const { return m_shownIcon; }
  int rememberedIcon() const { return m_remembered; }
  QString tooltip() const { return m_tooltip; }
  // The context menu as the user would see it (prepared, first item default).
  QMenu* PrepareMenu();

  // What the icon does for an activation from the tray host (single, double, middle click).
  void Activate(QSystemTrayIcon::ActivationReason reason);
  // Re-reads whether a host is there; the host watch calls it, tests after pretending a change.
  void OnHostsChanged();

  // For tests: pretend a notification area exists (or not), without watching the real ones.
  static void SetTrayAvailableForTesting(bool available);

 signals:
  // A menu item was chosen, or the default item's command on a click on the icon; always from
  // the event loop, after the host's call has been answered.
  void command(int id);
  // The icon entered or left a notification area after Create.
  void shownChanged(bool shown);

 private:
  IconLoader m_loader;
  MenuPreparer m_prepare;
  std::unique_ptr<TrayHostWatch> m_hosts;
  std::unique_ptr<QSystemTrayIcon> m_tray;
  std::unique_ptr<QMenu> m_menu;
  bool m_created = false;   // between Create and Remove: follow the hosts
  bool m_dbusIcon = false;  // Qt made the icon a StatusNotifierItem (else XEmbed)
  bool m_shown = false;
  int m_shownIcon = 0;
  int m_wantedIcon = kIconNoKeyboard;  // what a host that appears later gets
  int m_remembered = kIconNoKeyboard;
  QString m_tooltip;
  QElapsedTimer m_lastActivation;

  bool HostAvailable() const;
  void PostCommand(int id);
  void Attach();
};

}  // namespace tessaron::app
