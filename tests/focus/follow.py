#!/usr/bin/env python3
"""The real program switches the virtual keyboard's profile with the application in front.

Run by follow_rig as an unprivileged user in a private D-Bus session. Two windows of two
applications come to the front in turn (xdotool under Xvfb and openbox, swaymsg under a headless
sway); the keyboard's active profile must follow the rules that tessaronctl wrote.
"""
import json
import os
import subprocess
import sys
import time

import desktop_session
from desktop_session import Failure, Session

FIRST, SECOND, OTHER = "org.tessaron.First", "org.tessaron.Second", "org.tessaron.Other"


def wait_for(what, condition, bound=15.0):
    return desktop_session.wait_for(what, condition, bound)


class Rig(Session):
    def __init__(self, desktop, work, shots):
        super().__init__(work)
        self.desktop = desktop
        self.shots = shots
        self.bin = os.path.join(work, "bin")
        self.env = dict(os.environ, TESSARON_TRANSPORT="virtual", TESSARON_TRACE="profiles",
                        TESSARON_VKBD_SOCKET=os.path.join(self.run, "vkbd.sock"))

    # --- the desktops ---

    def start_x11(self):
        read, write = os.pipe()
        self.xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1280x800x24",
                                      "-nolisten", "tcp"], pass_fds=[write], stdout=self.log,
                                     stderr=subprocess.STDOUT)
        self.procs.append(self.xvfb)
        os.close(write)
        number = b""
        while not number.endswith(b"\n"):
            chunk = os.read(read, 16)
            if not chunk:
                raise Failure("Xvfb did not start")
            number += chunk
        os.close(read)
        self.env.update(DISPLAY=":" + number.decode().strip(), QT_QPA_PLATFORM="xcb",
                        XDG_SESSION_TYPE="x11")
        self.env.pop("WAYLAND_DISPLAY", None)
        self.spawn(["openbox", "--sm-disable"])

    def start_sway(self):
        _, self.swaysock, wayland = self.start_headless_sway(
            "output HEADLESS-1 resolution 1280x800 position 0 0\n"
            "xwayland disable\nfocus_follows_mouse no\nfocus_on_window_activation none\n")
        self.env.update(WAYLAND_DISPLAY=wayland, SWAYSOCK=self.swaysock, XDG_SESSION_TYPE="wayland",
                        QT_QPA_PLATFORM="wayland")
        self.env.pop("DISPLAY", None)

    # --- windows ---

    def open_window(self, app):
        self.spawn([os.path.join(self.work, "focus_window"), app])
        if self.desktop == "x11":
            def found():
                out = subprocess.run(["xdotool", "search", "--class", "^%s$" % app], env=self.env,
                                     capture_output=True, text=True).stdout.split()
                return out[0] if out else None
            return wait_for("the window of " + app, found)
        wait_for("the window of " + app, lambda: app in self.swaymsg("-t", "get_tree"))
        return app

    def bring_to_front(self, window):
        if self.desktop == "x11":
            # Asked again until the window manager has made it the active window (openbox may
            # not run yet, or pass over a request that comes too soon after the last).
            def active():
                subprocess.run(["xdotool", "windowactivate", window], env=self.env, capture_output=True)
                for _ in range(20):
                    got = subprocess.run(["xdotool", "getactivewindow"], env=self.env, capture_output=True,
                                         text=True).stdout.strip()
                    if got == window:
                        return True
                    time.sleep(0.05)
                return False
            wait_for("xdotool to activate " + window, active)
        else:
            self.swaymsg('[app_id="^%s$"] focus' % window)

    # --- pictures of the rules editor (X11 only) ---

    def xdotool(self, *args):
        return subprocess.run(["xdotool", *args], env=self.env, capture_output=True, text=True).stdout

    def grab(self, name):
        # The whole screen: the editor over the program's window, with the window manager's frame.
        subprocess.run([os.path.join(self.work, "grab-screen"), os.path.join(self.shots, name)], env=self.env,
                       check=True)
        print("shot: " + name)

    def shoot_editor(self, shots):
        self.shots = shots
        # The main window is the program's visible window of the skin's size (Skins/Main.ini).
        main = wait_for("the main window", lambda: next(
            (w for w in self.xdotool("search", "--onlyvisible", "--class", "^tessaron$").split()
             if "WIDTH=1200" in self.xdotool("getwindowgeometry", "--shell", w)), None))
        self.bring_to_front(main)
        geometry = dict(line.split("=") for line in self.xdotool("getwindowgeometry", "--shell", main).split())
        # The button menu (CONTROL_MENU=1004,16,34,32), then its entry above About.
        self.xdotool("mousemove", str(int(geometry["X"]) + 1021), str(int(geometry["Y"]) + 32), "click", "1")
        time.sleep(0.5)
        self.xdotool("key", "Up", "Up", "Return")
        editor = wait_for("the rules editor", lambda: (self.xdotool(
            "search", "--onlyvisible", "--name", "^Profiles by application$").split() or [None])[0])
        time.sleep(0.5)
        self.grab("follow-rules.png")
        # The application chooser (it has the focus) open: the applications with a window now.
        self.xdotool("key", "alt+Down")
        time.sleep(0.5)
        self.grab("follow-rules-running.png")
        self.xdotool("key", "Escape")

    # --- the keyboard and the program ---

    def ctl(self, *args):
        out = subprocess.run([os.path.join(self.bin, "tessaronctl"), *args], env=self.env,
                             capture_output=True, text=True)
        if out.returncode != 0:
            raise Failure("tessaronctl %s: %s" % (" ".join(args), out.stderr))
        return out.stdout

    def active_profile(self):
        dump = subprocess.run([os.path.join(self.bin, "tessaron-vkbd"), "dump"], env=self.env,
                              capture_output=True, text=True, check=True).stdout
        return int(json.loads(dump)["device_block"][20:22], 16)

    def expect_profile(self, profile, why):
        try:
            wait_for("profile %d (%s)" % (profile, why), lambda: self.active_profile() == profile)
        except Failure:
            raise Failure("%s: the keyboard is on %d, not %d" % (why, self.active_profile(), profile))
        print("ok: %s: profile %d" % (why, profile))


def main():
    desktop, work = sys.argv[1], sys.argv[2]
    shots = sys.argv[4] if len(sys.argv) > 4 and sys.argv[3] == "--shots" else None
    rig = Rig(desktop, work, shots)
    try:
        rig.start_x11() if desktop == "x11" else rig.start_sway()
        rig.spawn([os.path.join(rig.bin, "tessaron-vkbd"), "serve", "--socket", rig.env["TESSARON_VKBD_SOCKET"],
                   "--state", os.path.join(work, "vkbd.json")])
        wait_for("the virtual keyboard", lambda: os.path.exists(rig.env["TESSARON_VKBD_SOCKET"]))
        # The rules, as a person would set them from a shell: profile 2, the default mode, and
        # profile 1 for everything else.
        rig.ctl("rules", "add", FIRST, "2")
        rig.ctl("rules", "add", SECOND, "default")
        rig.ctl("rules", "otherwise", "1")
        rig.ctl("rules", "on")
        first = rig.open_window(FIRST)
        second = rig.open_window(SECOND)
        other = rig.open_window(OTHER)
        program = rig.spawn([os.path.join(rig.bin, "tessaron")])

        rig.bring_to_front(first)
        rig.expect_profile(1, FIRST + " in front")
        rig.bring_to_front(second)
        rig.expect_profile(3, SECOND + " in front, a rule for the default mode")
        rig.bring_to_front(other)
        rig.expect_profile(0, "an application without a rule")
        rig.bring_to_front(first)
        rig.expect_profile(1, FIRST + " again")
        # The person presses the keyboard's own profile key: that holds while the same
        # application stays in front, and the next application in front takes over again.
        subprocess.run([os.path.join(rig.bin, "tessaron-vkbd"), "press", "profile", "2"], env=rig.env,
                       check=True)
        rig.expect_profile(2, "the keyboard's own key")
        rig.bring_to_front(second)
        rig.expect_profile(3, SECOND + " after a choice by hand")
        # A burst of changes ends on the last one.
        for _ in range(5):
            rig.bring_to_front(first)
            rig.bring_to_front(other)
        rig.bring_to_front(first)
        rig.expect_profile(1, "the last of a burst of changes")
        # Switched off from the shell while the program runs: focus changes leave the keyboard.
        rig.ctl("rules", "off")
        rig.bring_to_front(other)
        rig.bring_to_front(second)
        time.sleep(1)  # a switch that should not come would have come by now
        if rig.active_profile() != 1:
            raise Failure("switched off, yet the keyboard went to %d" % rig.active_profile())
        print("ok: switched off: the keyboard stays")
        rig.ctl("rules", "on")
        rig.bring_to_front(other)
        rig.expect_profile(0, "on again")
        if program.poll() is not None:
            raise Failure("the program ended")
        if shots:
            rig.shoot_editor(shots)
        print("follow (%s): all checks passed" % desktop)
        return 0
    except Failure as failure:
        print("FAIL: %s" % failure)
        rig.log.flush()
        print(open(os.path.join(work, "rig.log")).read()[-3000:])
        return 1
    finally:
        rig.stop_all()


if __name__ == "__main__":
    sys.exit(main())
