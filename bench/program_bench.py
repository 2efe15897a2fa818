#!/usr/bin/env python3
"""Timed runs of the real program against the virtual keyboard daemon, side by side in one run.

- start to tray-ready: from starting `tessaron /Start` to the end of its deferred start-up (the ui
  trace line of the handled init request), against a bare Qt dialog started the same way and
  reaching its first event-loop turn; the two are started in turn, several times each. Once on a
  private session bus where a StatusNotifier watcher answers (a desktop with a tray: the window
  stays hidden), once without (the program keeps its window on screen, so that start shows it).
- idle CPU share of one core and the resident size, from /proc, while the program idles: hidden
  (started with /Start), shown with the lighting panel off, and shown with it on.

Run under a display (bench/run starts one with xvfb-run). Writes a JSON file for bench/ratios.py.
"""

import argparse
import json
import os
import select
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

TICKS = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid):
    """The process's CPU time: from the scheduler's per-thread nanoseconds when the kernel keeps
    them (finer than ticks), else from the process's user + system ticks."""
    tasks = f"/proc/{pid}/task"
    try:
        total = 0
        for tid in os.listdir(tasks):
            with open(f"{tasks}/{tid}/schedstat") as f:
                total += int(f.read().split()[0])
        return total / 1e9, "schedstat"
    except (OSError, ValueError, IndexError):
        pass
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICKS, "ticks"


def rss_kib(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


class Lines:
    """Reads a child's standard error line by line without blocking past a deadline."""

    def __init__(self, process):
        self.process = process
        self.buffer = b""
        self.seen = []

    def wait_for(self, needle, timeout):
        deadline = time.monotonic() + timeout
        while True:
            for line in self.seen:
                if needle in line:
                    return True
            left = deadline - time.monotonic()
            if left <= 0 or self.process.poll() is not None and not self.buffer:
                return False
            ready, _, _ = select.select([self.process.stderr], [], [], min(left, 0.2))
            if not ready:
                continue
            chunk = os.read(self.process.stderr.fileno(), 65536)
            if not chunk:
                if self.process.poll() is not None:
                    return any(needle in line for line in self.seen)
                continue
            self.buffer += chunk
            *complete, self.buffer = self.buffer.split(b"\n")
            self.seen.extend(line.decode(errors="replace") for line in complete)

    def drain(self):
        while select.select([self.process.stderr], [], [], 0)[0]:
            chunk = os.read(self.process.stderr.fileno(), 65536)
            if not chunk:
                break
            self.buffer += chunk
        *complete, self.buffer = self.buffer.split(b"\n")
        self.seen.extend(line.decode(errors="replace") for line in complete)


def stop(process):
    if process.poll() is None:
        process.send_signal(signal.SIGTERM)
        try:
            process.wait(5)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


class Bench:
    READY = "handled init"

    def __init__(self, build, work):
        self.bin = os.path.join(build, "bin")
        self.bare = os.path.join(build, "bench", "bare-dialog")
        self.work = work
        self.socket = os.path.join(work, "vkbd.sock")
        self.env = dict(os.environ)
        runtime = os.path.join(work, "run")
        os.makedirs(runtime, mode=0o700)
        self.env.update(
            XDG_RUNTIME_DIR=runtime,
            TESSARON_TRANSPORT="virtual",
            TESSARON_VKBD_SOCKET=self.socket,
            TESSARON_TRACE="ui,lighting",
            QT_QPA_PLATFORM=os.environ.get("QT_QPA_PLATFORM", "xcb"),
            # The lines looked for are matched in this form.
            QT_MESSAGE_PATTERN="%{category}: %{message}",
        )
        self.env.pop("QT_LOGGING_RULES", None)
        self.daemon = subprocess.Popen(
            [os.path.join(self.bin, "tessaron-vkbd"), "serve", "--socket", self.socket,
             "--state", os.path.join(work, "state.json")],
            env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 10
        while not os.path.exists(self.socket):
            if time.monotonic() > deadline or self.daemon.poll() is not None:
                raise SystemExit("program_bench: the virtual keyboard did not start")
            time.sleep(0.05)

    def close(self):
        for process in getattr(self, "tray", []):
            stop(process)
        stop(self.daemon)

    def with_tray_host(self, watcher):
        """An environment with a private session bus on which a StatusNotifier watcher answers,
        as on a desktop with a tray; None when dbus-daemon or the watcher is missing."""
        if not watcher or not os.access(watcher, os.X_OK) or not shutil.which("dbus-daemon"):
            return None
        bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.tray = [bus]
        env = dict(self.env, DBUS_SESSION_BUS_ADDRESS=bus.stdout.readline().strip())
        self.tray.append(subprocess.Popen([watcher], env=env, stdout=subprocess.DEVNULL,
                                          stderr=subprocess.DEVNULL))
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            owned = subprocess.run(
                ["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus", "/",
                 "org.freedesktop.DBus.NameHasOwner", "string:org.kde.StatusNotifierWatcher"],
                env=env, capture_output=True, text=True).stdout
            if "true" in owned:
                return env
            time.sleep(0.05)
        raise SystemExit("program_bench: the StatusNotifier watcher did not start")

    def fresh_home(self, name, panel_on=None):
        """A home of its own per run, so no run sees another's settings or working files."""
        home = os.path.join(self.work, name)
        documents = os.path.join(home, "Documents")
        os.makedirs(documents)
        env = dict(self.env, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
                   XDG_DOCUMENTS_DIR=documents)
        if panel_on is not None:
            folder = os.path.join(documents, "Tessaron_09A")
            os.makedirs(folder)
            with open(os.path.join(folder, "wskb.ini"), "w") as f:
                f.write("[KEYCOLOR]\nDengCheck=%d\n" % (1 if panel_on else 0))
        return env

    def start(self, argv, env, needle, timeout=30):
        begin = time.monotonic()
        process = subprocess.Popen(argv, env=env, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.PIPE)
        lines = Lines(process)
        if not lines.wait_for(needle, timeout):
            stop(process)
            raise SystemExit("program_bench: %s did not report '%s' within %d s:\n%s"
                             % (argv[0], needle, timeout, "\n".join(lines.seen[-20:])))
        return process, lines, time.monotonic() - begin

    def start_times(self, rounds, env=None, name="start"):
        program, bare = [], []
        home = self.fresh_home(name)
        if env is not None:
            home = dict(home, DBUS_SESSION_BUS_ADDRESS=env["DBUS_SESSION_BUS_ADDRESS"])
        # The first round only warms the file cache and makes the program's first-start files.
        for i in range(rounds + 1):
            # In turn, so both see the same load.
            for argv, env, needle, into in (
                    ([os.path.join(self.bin, "tessaron"), "/Start"], home, self.READY, program),
                    ([self.bare], env or self.env, "ready", bare)):
                process, _, seconds = self.start(argv, env, needle)
                if i > 0:
                    into.append(seconds)
                stop(process)
        return program, bare

    def idle(self, name, seconds, settle, hidden, panel_on=None):
        argv = [os.path.join(self.bin, "tessaron")] + (["/Start"] if hidden else [])
        process, lines, _ = self.start(argv, self.fresh_home("idle-" + name, panel_on), self.READY)
        try:
            time.sleep(settle)
            lines.drain()
            panel_seen = any("tessaron.lighting" in line and "read" in line for line in lines.seen)
            rss = rss_kib(process.pid)
            before, source = cpu_seconds(process.pid)
            wall = time.monotonic()
            time.sleep(seconds)
            after, _ = cpu_seconds(process.pid)
            wall = time.monotonic() - wall
            alive = process.poll() is None
        finally:
            stop(process)
        if not alive:
            raise SystemExit("program_bench: the program ended during the idle run " + name)
        result = {"cpu_share": (after - before) / wall, "seconds": wall, "source": source,
                  "rss_kib": rss}
        if panel_on is not None:
            # Without the lighting model in the program there is no panel to switch.
            result["lighting_in_program"] = panel_seen
            if panel_on:
                result["panel_on"] = any("panel on" in line for line in lines.seen)
        return result


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--idle-seconds", type=float, default=20)
    parser.add_argument("--settle-seconds", type=float, default=3)
    parser.add_argument("--watcher", help="a StatusNotifier watcher program (the tests' sni_watcher)"
                        " for the start with a tray")
    args = parser.parse_args()

    work = tempfile.mkdtemp(prefix="tessaron-program-bench-")
    bench = Bench(args.build, work)
    try:
        # Without a tray host the program keeps its window on screen, so that start includes
        # showing it; with one the window stays hidden.
        program, bare = bench.start_times(args.rounds)
        tray_env = bench.with_tray_host(args.watcher)
        tray_program, tray_bare = (bench.start_times(args.rounds, tray_env, "start-tray")
                                   if tray_env else ([], []))
        result = {
            "start_to_tray_s": tray_program,
            "bare_dialog_start_tray_s": tray_bare,
            "start_without_tray_s": program,
            "bare_dialog_start_s": bare,
            "idle": {
                "hidden": bench.idle("hidden", args.idle_seconds, args.settle_seconds, True),
                "shown_panel_off": bench.idle("panel-off", args.idle_seconds,
                                              args.settle_seconds, False, panel_on=False),
                "shown_panel_on": bench.idle("panel-on", args.idle_seconds,
                                             args.settle_seconds, False, panel_on=True),
            },
            "load_avg": os.getloadavg(),
            "cpus": os.cpu_count(),
        }
    finally:
        bench.close()
        shutil.rmtree(work, ignore_errors=True)
    with open(args.out, "w") as f:
        json.dump(result, f, indent=1)
    if tray_program:
        print("program: start to tray-ready %.0f ms (median of %d), bare Qt dialog %.0f ms"
              % (1000 * statistics.median(tray_program), len(tray_program),
                 1000 * statistics.median(tray_bare)))
    print("program: start without a tray (window shown) %.0f ms (median of %d), bare Qt dialog"
          " %.0f ms" % (1000 * statistics.median(program), len(program),
                        1000 * statistics.median(bare)))
    for name, run in result["idle"].items():
        print("program: idle %-16s %.3f %% of a core over %.0f s (%s), RSS %d MiB"
              % (name, 100 * run["cpu_share"], run["seconds"], run["source"],
                 run["rss_kib"] // 1024))


if __name__ == "__main__":
    sys.exit(main())
