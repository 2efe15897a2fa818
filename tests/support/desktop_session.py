"""What the desktop rigs share: waiting, the processes they start, and a headless sway.

The rig scripts run from a copy of their own folder, with this file copied beside them.
"""
import glob
import os
import subprocess
import sys
import time


class Failure(Exception):
    pass


def wait_for(what, condition, bound=10.0):
    deadline = time.monotonic() + bound
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise Failure("timed out waiting for " + what)
        time.sleep(0.05)


class Session:
    """The rig's folder, its log, and every process it started, ended in reverse order."""

    def __init__(self, work):
        self.work = work
        self.run = os.environ["XDG_RUNTIME_DIR"]
        self.log = open(os.path.join(work, "rig.log"), "w")
        self.procs = []
        self.env = None  # what spawn gives a process that names no environment; None: this one's

    def spawn(self, argv, env=None, out=None):
        proc = subprocess.Popen(argv, env=env or self.env, stdout=out or self.log, stderr=subprocess.STDOUT,
                                stdin=subprocess.DEVNULL)
        self.procs.append(proc)
        return proc

    def stop_all(self):
        for proc in reversed(self.procs):
            if proc.poll() is None:
                proc.terminate()
                try:
                    proc.wait(3)
                except subprocess.TimeoutExpired:
                    proc.kill()

    def start_headless_sway(self, config):
        """Starts sway on one headless output with the given configuration; the process, its IPC
        socket and the Wayland display's name. Ends the run as skipped (77) when sway cannot start."""
        path = os.path.join(self.work, "sway.conf")
        with open(path, "w") as f:
            f.write(config)
        env = dict(os.environ, WLR_BACKENDS="headless", WLR_LIBINPUT_NO_DEVICES="1",
                   WLR_RENDERER="pixman", WLR_HEADLESS_OUTPUTS="1")
        for name in ("WAYLAND_DISPLAY", "DISPLAY", "SWAYSOCK"):
            env.pop(name, None)
        sway = self.spawn(["sway", "-c", path], env=env)

        def ready():
            if sway.poll() is not None:
                return "exited"
            ipc = glob.glob(os.path.join(self.run, "sway-ipc.*.sock"))
            wl = [p for p in glob.glob(os.path.join(self.run, "wayland-*")) if not p.endswith(".lock")]
            return (ipc[0], os.path.basename(wl[0])) if ipc and wl else None

        try:
            got = wait_for("sway", ready, 10)
        except Failure:
            got = "exited"
        if got == "exited":
            self.log.flush()
            print("SKIP: sway cannot start here:")
            print(open(os.path.join(self.work, "rig.log")).read()[-2000:])
            sys.exit(77)
        self.swaysock = got[0]
        return sway, got[0], got[1]

    def swaymsg(self, *args):
        out = subprocess.run(["swaymsg", "-s", self.swaysock, *args], capture_output=True, text=True, check=False)
        if out.returncode != 0:
            raise Failure("swaymsg %s: %s %s" % (" ".join(args), out.stdout, out.stderr))
        return out.stdout
