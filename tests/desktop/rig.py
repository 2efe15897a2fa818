#!/usr/bin/env python3
"""The real program on a headless sway with a test StatusNotifierWatcher.

Run by desktop_rig inside a private D-Bus session as an unprivileged user. Every check prints one
line; the first failure ends the run with code 1. With --shots DIR it also writes screenshots.
"""
import json
import os
import subprocess
import sys
import time

import dbus

from desktop_session import Failure, Session, wait_for

APP_ID = "invalid.tessaron.Tessaron"
OUTPUT = (1280, 800)
# Places on the main window's skin (Skins/Main.ini): its size, buttons and one key.
MAIN_SIZE = (1200, 700)
CANCEL = (947 + 47, 596 + 17)
MENU = (1004 + 17, 16 + 16)
MINIMISE = (1080 + 17, 16 + 16)
KEY_A = (204 + 20, 312 + 20, 40, 40)  # centre, size
BACKGROUND = (600, 6)  # a spot of the picture with no control on it
COMPOSITE_CANCEL = (420 + 48, 390 + 17)
RESET = (165 + 60, 68 + 16)
LIGHTING_SWITCH = (80, 513)


class Rig(Session):
    def __init__(self, work, shots):
        super().__init__(work)
        self.shots = shots
        self.bin = os.path.join(work, "bin")
        self.started = time.monotonic()
        self.program_log = os.path.join(work, "program.log")

    def start_sway(self):
        self.sway, self.swaysock, self.wayland = self.start_headless_sway(
            "output HEADLESS-1 resolution %dx%d position 0 0 bg #30343c solid_color\n" % OUTPUT +
            "default_border none\ndefault_floating_border none\n" +
            "xwayland disable\nfocus_follows_mouse no\n")
        # A pointer for sway's cursor commands to move and click with, and a keyboard.
        self.pointer = subprocess.Popen([os.path.join(self.work, "virtual_input")], stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, text=True,
                                        env=dict(os.environ, WAYLAND_DISPLAY=self.wayland))
        self.procs.append(self.pointer)
        if self.pointer.stdout.readline().strip() != "input ready":
            raise Failure("the virtual pointer and keyboard did not start")
        # The background colour is drawn by swaybg; without it the output stays black. Either way
        # the check below compares with what the desktop shows.

    def program_env(self):
        env = dict(os.environ, WAYLAND_DISPLAY=self.wayland, XDG_SESSION_TYPE="wayland",
                   TESSARON_TRANSPORT="virtual", TESSARON_VKBD_SOCKET=os.path.join(self.run, "vkbd.sock"),
                   TESSARON_TRACE="ui")
        env.pop("QT_QPA_PLATFORM", None)  # the platform Qt picks for a Wayland session
        return env

    def start_program(self):
        env = self.program_env()
        self.spawn([os.path.join(self.bin, "tessaron-vkbd"), "serve", "--socket", env["TESSARON_VKBD_SOCKET"],
                    "--state", os.path.join(self.work, "vkbd.json")], env=env)
        wait_for("the virtual keyboard", lambda: os.path.exists(env["TESSARON_VKBD_SOCKET"]), 5)
        self.program_out = open(self.program_log, "w")
        self.program = self.spawn([os.path.join(self.bin, "tessaron")], env=env, out=self.program_out)
        self.program_started = time.monotonic()

    def vkbd(self, *args):
        subprocess.run([os.path.join(self.bin, "tessaron-vkbd"), *args], env=self.program_env(), check=True,
                       capture_output=True)

    def program_says(self, text):
        self.program_out.flush()
        with open(self.program_log) as f:
            return text in f.read()

    # --- the compositor's view ---

    def views(self):
        tree = json.loads(self.swaymsg("-t", "get_tree", "-r"))
        found = []

        def walk(node, floating):
            if node.get("pid") == self.program.pid and node.get("type") in ("con", "floating_con"):
                found.append(dict(node, floating=floating))
            for child in node.get("nodes", []):
                walk(child, floating)
            for child in node.get("floating_nodes", []):
                walk(child, True)

        walk(tree, False)
        return [v for v in found if v.get("visible")]

    @staticmethod
    def origin(view):
        r, w = view["rect"], view["window_rect"]
        return r["x"] + w["x"], r["y"] + w["y"]

    @staticmethod
    def box(view):
        x, y = Rig.origin(view)
        return x, y, view["window_rect"]["width"], view["window_rect"]["height"]

    def main_view(self):
        for v in self.views():
            if (v["window_rect"]["width"], v["window_rect"]["height"]) == MAIN_SIZE:
                return v
        return None

    def other_views(self):
        return [v for v in self.views() if (v["window_rect"]["width"], v["window_rect"]["height"]) != MAIN_SIZE]

    # --- pointer and screen ---

    def device(self, command):
        self.pointer.stdin.write(command + "\n")
        self.pointer.stdin.flush()
        if self.pointer.stdout.readline().strip() != "ok":
            raise Failure("the virtual input did not take " + command)

    def click(self, x, y):
        self.swaymsg("seat seat0 cursor set %d %d" % (x, y))
        self.swaymsg("seat seat0 cursor press button1")
        self.swaymsg("seat seat0 cursor release button1")

    def click_on(self, view, point):
        x, y = self.origin(view)
        self.click(x + point[0], y + point[1])

    def screenshot(self, path):
        subprocess.run(["grim", "-t", "ppm", path], env=dict(os.environ, WAYLAND_DISPLAY=self.wayland), check=True)
        with open(path, "rb") as f:
            data = f.read()
        # P6\nW H\n255\n then RGB triples
        parts = data.split(b"\n", 3)
        width, height = map(int, parts[1].split())
        return width, height, parts[3]

    def shoot(self, name, view=None):
        if not self.shots:
            return
        path = os.path.join(self.shots, name + ".png")
        args = ["grim"]
        if view is not None:
            x, y, w, h = self.box(view)
            args += ["-g", "%d,%d %dx%d" % (x - 20, y - 20, w + 40, h + 40)]
        subprocess.run(args + [path], env=dict(os.environ, WAYLAND_DISPLAY=self.wayland), check=True)
        print("screenshot", name + ".png")

    # --- the tray ---

    @staticmethod
    def item_property(item, name):
        return item.Get("org.kde.StatusNotifierItem", name, dbus_interface="org.freedesktop.DBus.Properties")

    @staticmethod
    def item_icon(item):
        # A picture of the program's own is handed over as a file name or as pixels.
        return (str(Rig.item_property(item, "IconName")),
                bytes(b"".join(bytes(p[2]) for p in Rig.item_property(item, "IconPixmap"))))

    def items(self):
        try:
            watcher = dbus.SessionBus().get_object("org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher")
            return list(watcher.Get("org.kde.StatusNotifierWatcher", "RegisteredStatusNotifierItems",
                                    dbus_interface="org.freedesktop.DBus.Properties"))
        except dbus.DBusException:
            return []

    def item(self):
        service, path = self.items()[0].split("/", 1)
        return dbus.SessionBus().get_object(service, "/" + path), service


def check(name, condition, detail=""):
    if not condition:
        raise Failure(name + (": " + detail if detail else ""))
    print("ok  ", name)


def main():
    work = sys.argv[1]
    shots = sys.argv[3] if len(sys.argv) > 3 and sys.argv[2] == "--shots" else None
    x11 = len(sys.argv) > 2 and sys.argv[2] == "--x11"
    rig = X11Rig(work) if x11 else Rig(work, shots)
    try:
        if x11:
            rig.start_x()
            run_x11_checks(rig)
        else:
            rig.start_sway()
            print("sway up after %.1f s" % (time.monotonic() - rig.started))
            run_checks(rig)
    except Failure as failure:
        print("FAIL", failure)
        rig.log.flush()
        print("--- program output ---")
        try:
            print(open(rig.program_log).read()[-3000:])
        except OSError:
            pass
        return 1
    finally:
        rig.stop_all()
    print("all checks passed in %.1f s" % (time.monotonic() - rig.started))
    return 0


def run_checks(rig):
    rig.start_program()
    # No tray yet; the keyboard is attached, so the window opens by itself.
    main = wait_for("the main window", rig.main_view, 15)
    check("the window names its desktop entry (app_id)", main.get("app_id") == APP_ID, str(main.get("app_id")))
    check("the skinned window floats", main["floating"])

    # The four corners are cut out: what shows there is the desktop, not white.
    time.sleep(0.3)
    width, height, pixels = rig.screenshot(os.path.join(rig.work, "corners.ppm"))
    x, y = rig.origin(main)

    def pixel(px, py):
        at = (py * width + px) * 3
        return tuple(pixels[at:at + 3])

    desktop = pixel(2, 2)
    corners = [pixel(x + 1, y + 1), pixel(x + MAIN_SIZE[0] - 2, y + 1), pixel(x + 1, y + MAIN_SIZE[1] - 2),
               pixel(x + MAIN_SIZE[0] - 2, y + MAIN_SIZE[1] - 2)]
    check("the cut-out corners show the desktop", all(c == desktop for c in corners),
          "corners %s, desktop %s" % (corners, desktop))
    check("inside the window the picture shows", pixel(x + 600, y + 350) != desktop)
    rig.swaymsg("seat seat0 cursor set 5 795")
    rig.shoot("main-window", main)

    # A panel starting three seconds after the program still gets the icon.
    time.sleep(max(0.0, 3.0 - (time.monotonic() - rig.program_started)))
    watcher_out = open(os.path.join(rig.work, "watcher.log"), "w")
    watcher = rig.spawn([os.path.join(rig.work, "sni_watcher")], out=watcher_out)
    wait_for("the item to register", rig.items, 10)
    check("the item registers with a watcher started later", len(rig.items()) == 1, str(rig.items()))
    item, service = rig.item()
    menu_path = item.Get("org.kde.StatusNotifierItem", "Menu", dbus_interface="org.freedesktop.DBus.Properties")
    menu = dbus.SessionBus().get_object(service, menu_path)
    _, layout = menu.GetLayout(0, -1, ["label"], dbus_interface="com.canonical.dbusmenu")
    labels = [str(child[1].get("label", "")).replace("_", "") for child in layout[2]]
    check("the item's menu holds open, about and exit", labels == ["Open", "About", "Exit"], str(labels))
    tooltip = rig.item_property(item, "ToolTip")
    check("the item's tooltip is the program's", "Tessaron keyboard" in (str(tooltip[2]), str(tooltip[3])),
          str(tooltip[2:]))
    attached_icon = rig.item_icon(item)
    check("the window stays open when the tray appears after it was opened", rig.main_view() is not None)

    # Cancel hides the window to the tray; a single activation brings it back.
    rig.click_on(main, CANCEL)
    wait_for("the window to hide", lambda: rig.main_view() is None, 5)
    check("Cancel hides the window into the tray", True)
    item.Activate(0, 0, dbus_interface="org.kde.StatusNotifierItem")
    main = wait_for("the window after Activate", rig.main_view, 5)
    check("Activate on the item shows the window", True)

    # Dragging the picture moves the window (startSystemMove).
    before = rig.origin(main)
    rig.swaymsg("seat seat0 cursor set %d %d" % (before[0] + BACKGROUND[0], before[1] + BACKGROUND[1]))
    rig.device("press")
    time.sleep(0.2)
    for _ in range(4):
        rig.device("move 10 8")
        time.sleep(0.05)
    rig.device("release")
    moved = wait_for("the window to move", lambda: rig.origin(rig.main_view()) != before and rig.origin(rig.main_view()), 3)
    check("dragging the picture moves the window", moved == (before[0] + 40, before[1] + 32),
          "from %s to %s" % (before, moved))
    main = rig.main_view()

    # Restore's and Backup's file dialogs and the about box float over the window, whole, and
    # close again; the window then takes clicks (a buried modal dialog would leave it dead).
    for name, below, shot in (("the Restore file dialog", 10, "restore-dialog"),
                              ("the Backup file dialog", 32, None), ("the about box", 78, None)):
        main = rig.main_view()
        rig.click_on(main, MENU)
        time.sleep(0.4)
        if shot:
            rig.shoot("button-menu")
        x, y = rig.origin(main)
        rig.click(x + MENU[0] - 17 + 20, y + MENU[1] + 16 + below)
        dialog = wait_for(name, lambda: (rig.other_views() or [None])[0], 5)
        check_over_parent(rig, name, dialog, rig.main_view())
        if shot:
            time.sleep(0.3)
            rig.shoot(shot)
        rig.device("key 1")  # Escape
        wait_for(name + " to close", lambda: not rig.other_views(), 5)
    check("the window takes clicks again after the dialogs", True)

    # The assignment dialog: over its window, and keys typed into it are captured.
    main = rig.main_view()
    rig.click_on(main, KEY_A[:2])
    dialog = wait_for("the assignment dialog", lambda: (rig.other_views() or [None])[0], 5)
    check_over_parent(rig, "the assignment dialog", dialog, rig.main_view())
    # sway places the dialog itself; where it may cover the key, the dialog's header names it.
    wx, wy = rig.origin(rig.main_view())
    kx, ky = wx + KEY_A[0] - KEY_A[2] // 2, wy + KEY_A[1] - KEY_A[3] // 2
    x, y, w, h = rig.box(dialog)
    covered = kx < x + w and x < kx + KEY_A[2] and ky < y + h and y < ky + KEY_A[3]
    check("the assignment dialog names the key it edits in its header",
          rig.program_says("assignment dialog names its key: A"), "key covered: %s" % covered)
    time.sleep(0.3)
    rig.device("key 48")  # B
    wait_for("the captured key", lambda: rig.program_says("captured key 0x030"), 5)
    check("key capture receives a key typed into the dialog", True)
    rig.shoot("assignment-dialog")
    rig.click_on(dialog, COMPOSITE_CANCEL)
    wait_for("the assignment dialog to close", lambda: not rig.other_views(), 5)

    # Without a keyboard, the tray's open request says so in a message box.
    rig.vkbd("unplug")
    wait_for("the window to hide when the keyboard goes", lambda: rig.main_view() is None, 5)
    wait_for("the icon without a keyboard", lambda: rig.item_icon(item) != attached_icon, 5)
    check("the item's icon changes when the keyboard goes", True)
    item.Activate(0, 0, dbus_interface="org.kde.StatusNotifierItem")
    box = wait_for("the message box", lambda: (rig.other_views() or [None])[0], 5)
    x, y, w, h = rig.box(box)
    check("the message box floats whole on the screen",
          box["floating"] and x >= 0 and y >= 0 and x + w <= OUTPUT[0] and y + h <= OUTPUT[1], str((x, y, w, h)))
    rig.shoot("message-box", box)
    rig.device("key 28")  # Enter
    wait_for("the message box to close", lambda: not rig.other_views(), 5)

    # The panel goes away while the window is in the tray: the window comes back on screen, and
    # Minimise (sway has no minimised state, and there is no tray) is not offered.
    rig.vkbd("plug")
    watcher.terminate()
    watcher.wait(3)
    main = wait_for("the window after the tray left", rig.main_view, 5)
    check("a tray that leaves gives the window back", True)
    rig.click_on(main, MINIMISE)
    time.sleep(0.5)
    check("minimise without a tray or a minimised state keeps the window", rig.main_view() is not None)

    if rig.shots:
        # The lighting panel with its effects on.
        main = rig.main_view()
        rig.click_on(main, LIGHTING_SWITCH)
        time.sleep(1.0)
        rig.swaymsg("seat seat0 cursor set 5 795")
        time.sleep(0.3)
        rig.shoot("lighting-panel", rig.main_view())

    # Started hidden at login before the panel: kept on screen (sway cannot minimise), then into
    # the tray as soon as a panel appears.
    subprocess.run([os.path.join(rig.bin, "tessaron"), "/Kill"], env=rig.program_env(), check=False, timeout=10)
    rig.program.wait(10)
    rig.program = rig.spawn([os.path.join(rig.bin, "tessaron"), "/Start"], env=rig.program_env(), out=rig.program_out)
    wait_for("the window started hidden without a tray", rig.main_view, 10)
    check("started hidden without a tray, the window stays reachable", True)
    watcher = rig.spawn([os.path.join(rig.work, "sni_watcher")], out=watcher_out)
    wait_for("the window to go into the late tray", lambda: rig.main_view() is None and rig.items(), 10)
    check("a panel that starts later takes the window started hidden", True)


class X11Rig(Rig):
    """The same program under Xvfb (no window manager), driven with xdotool."""

    def __init__(self, work):
        super().__init__(work, None)
        self.wayland = ""

    def start_x(self):
        read, write = os.pipe()
        proc = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "%dx%dx24" % OUTPUT,
                                 "-nolisten", "tcp"], pass_fds=(write,), stdout=self.log, stderr=subprocess.STDOUT)
        self.procs.append(proc)
        os.close(write)
        number = os.read(read, 16).decode().strip()
        self.display_pipe = read  # open while Xvfb runs
        if not number:
            raise Failure("Xvfb did not start")
        self.display = ":" + number

    def program_env(self):
        env = super().program_env()
        env.pop("WAYLAND_DISPLAY", None)
        env.update(DISPLAY=self.display, XDG_SESSION_TYPE="x11")
        return env

    def xdotool(self, *args):
        out = subprocess.run(["xdotool", *args], env=dict(os.environ, DISPLAY=self.display), capture_output=True,
                             text=True, check=False)
        return out.stdout.strip() if out.returncode == 0 else ""

    def windows(self):
        ids = self.xdotool("search", "--onlyvisible", "--pid", str(self.program.pid)).split()
        found = []
        for wid in ids:
            geometry = self.xdotool("getwindowgeometry", "--shell", wid)
            values = dict(line.split("=", 1) for line in geometry.splitlines() if "=" in line)
            if not all(k in values for k in ("X", "Y", "WIDTH", "HEIGHT")):
                continue  # the window went away between the search and the question
            found.append((wid, int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"])))
        return found

    def main_window(self):
        for w in self.windows():
            if (w[3], w[4]) == MAIN_SIZE:
                return w
        return None

    def others(self):
        return [w for w in self.windows() if (w[3], w[4]) != MAIN_SIZE]

    def click_at(self, window, point):
        self.xdotool("mousemove", str(window[1] + point[0]), str(window[2] + point[1]))
        self.xdotool("click", "1")


def run_x11_checks(rig):
    rig.start_program()
    main = wait_for("the main window", rig.main_window, 15)
    wm_class = rig.xdotool("search", "--onlyvisible", "--class", "^tessaron$").split()
    check("X11: the window class matches the desktop entry's StartupWMClass", main[0] in wm_class)
    # A question sits in the middle of the skinned window (Qt's own placement guesses a title bar
    # the window does not have) and carries the program's title.
    # The controls wait while the keyboard is read after the start (longer under the sanitizers),
    # so the button is pressed until the question comes.
    def reset_question():
        rig.click_at(main, RESET)
        try:
            return wait_for("the Reset question", lambda: (rig.others() or [None])[0], 1)
        except Failure:
            return None

    box = wait_for("the Reset question", reset_question, 30)
    title = rig.xdotool("getwindowname", box[0])
    centre = (box[1] + box[3] // 2, box[2] + box[4] // 2)
    main_centre = (main[1] + main[3] // 2, main[2] + main[4] // 2)
    check("X11: the question is centred on its window and names the program",
          abs(centre[0] - main_centre[0]) <= 2 and abs(centre[1] - main_centre[1]) <= 2
          and title == "Tessaron Keyboard Configuration",
          "box %s centre %s, window centre %s, title %r" % (box, centre, main_centre, title))
    rig.xdotool("key", "Escape")
    wait_for("the question to close", lambda: not rig.others(), 5)
    time.sleep(max(0.0, 3.0 - (time.monotonic() - rig.program_started)))
    watcher_out = open(os.path.join(rig.work, "watcher.log"), "w")
    watcher = rig.spawn([os.path.join(rig.work, "sni_watcher")], out=watcher_out)
    wait_for("the item to register", rig.items, 10)
    check("X11: the item registers with a watcher started later", len(rig.items()) == 1, str(rig.items()))
    item, _ = rig.item()
    rig.click_at(main, CANCEL)
    wait_for("the window to hide", lambda: rig.main_window() is None, 5)
    item.Activate(0, 0, dbus_interface="org.kde.StatusNotifierItem")
    main = wait_for("the window after Activate", rig.main_window, 5)
    check("X11: Cancel hides into the tray, Activate brings the window back", True)
    rig.click_at(main, KEY_A[:2])
    dialog = wait_for("the assignment dialog", lambda: (rig.others() or [None])[0], 5)
    time.sleep(0.3)
    rig.xdotool("key", "b")
    wait_for("the captured key", lambda: rig.program_says("captured key 0x030"), 5)
    check("X11: key capture receives a key typed into the dialog", True)
    check("X11: the assignment dialog stands beside the key, its header names nothing",
          not rig.program_says("names its key") and dialog[1] >= main[1] + KEY_A[0], str(dialog))
    rig.click_at(dialog, COMPOSITE_CANCEL)
    wait_for("the assignment dialog to close", lambda: not rig.others(), 5)
    rig.click_at(main, CANCEL)
    wait_for("the window to hide again", lambda: rig.main_window() is None, 5)
    watcher.terminate()
    watcher.wait(3)
    wait_for("the window after the tray left", rig.main_window, 5)
    check("X11: a tray that leaves gives the window back", True)


def check_over_parent(rig, name, dialog, parent):
    x, y, w, h = rig.box(dialog)
    px, py, pw, ph = rig.box(parent)
    whole = x >= 0 and y >= 0 and x + w <= OUTPUT[0] and y + h <= OUTPUT[1]
    over = x < px + pw and px < x + w and y < py + ph and py < y + h
    check(name + " floats, whole on the screen, over its window",
          dialog["floating"] and whole and over and dialog.get("focused", False),
          "dialog %s, window %s, floating %s, focused %s" % ((x, y, w, h), (px, py, pw, ph),
                                                            dialog["floating"], dialog.get("focused")))


if __name__ == "__main__":
    sys.exit(main())
