#!/usr/bin/env python3
"""The longest stall of the program's UI thread per moment, against tessaron-vkbd at 2 ms per reply.

The keyboard holds the largest realistic configuration (40 macros of 120 actions, the G keys of
both banks bound to them in all three profiles), written with `tessaronctl import`. The program
runs inside build/bench/stall-probe (the real application object and window; see its comment),
started from a program folder of its own that links to build/bin's skins, language files and
library. Run under a display (bench/run starts one with xvfb-run). Writes a JSON file for
bench/ratios.py.
"""

import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

MACROS = 40
ACTIONS = 120
KEYS = ["A", "S", "D", "F", "J", "K", "L"]


def configuration():
    macros = []
    for m in range(MACROS):
        actions = []
        for a in range(ACTIONS // 2):
            key = KEYS[(m + a) % len(KEYS)]
            actions.append({"key": key, "state": "press", "delay_ms": 15})
            actions.append({"key": key, "state": "release", "delay_ms": 10})
        macros.append({"id": m + 1, "name": "Macro %02d with a name of some length" % (m + 1),
                       "cycles": 1, "actions": actions})
    layers = []
    for layer in range(3):
        entries = []
        for g in range(10):
            bank = "A" if g < 5 else "B"
            entries.append({"key": "G%d (bank %s)" % (g % 5 + 1, bank), "type": "macro",
                            "macro_id": (layer * 10 + g) % MACROS + 1, "loop_count": 1})
        layers.append({"layer": layer, "entries": entries})
    return {"format": "tessaron-configuration", "version": 1, "layers": layers, "macros": macros}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--latency-ms", type=int, default=2)
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    bin_dir = os.path.join(build, "bin")
    probe = os.path.join(build, "bench", "stall-probe")

    work = tempfile.mkdtemp(prefix="tessaron-stall-bench-")
    daemon = None
    try:
        # A program folder of the probe's own: the program finds its files beside itself.
        program = os.path.join(work, "program")
        os.makedirs(program)
        for name in os.listdir(bin_dir):
            if name not in ("tessaron", "tessaronctl", "tessaron-vkbd"):
                os.symlink(os.path.join(bin_dir, name), os.path.join(program, name))
        shutil.copy(probe, os.path.join(program, "stall-probe"))

        runtime = os.path.join(work, "run")
        os.makedirs(runtime, mode=0o700)
        home = os.path.join(work, "home")
        documents = os.path.join(home, "Documents")
        os.makedirs(documents)
        socket = os.path.join(work, "vkbd.sock")
        env = dict(os.environ, XDG_RUNTIME_DIR=runtime, TESSARON_TRANSPORT="virtual",
                   TESSARON_VKBD_SOCKET=socket, HOME=home,
                   XDG_CONFIG_HOME=os.path.join(home, ".config"), XDG_DOCUMENTS_DIR=documents,
                   QT_QPA_PLATFORM=os.environ.get("QT_QPA_PLATFORM", "xcb"))
        vkbd = os.path.join(bin_dir, "tessaron-vkbd")
        daemon = subprocess.Popen(
            [vkbd, "serve", "--socket", socket, "--state", os.path.join(work, "state.json"),
             "--latency-ms", str(args.latency_ms)],
            env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 10
        while not os.path.exists(socket):
            if time.monotonic() > deadline or daemon.poll() is not None:
                raise SystemExit("stall_bench: the virtual keyboard did not start")
            time.sleep(0.05)
        config = os.path.join(work, "large.json")
        with open(config, "w") as f:
            json.dump(configuration(), f)
        subprocess.run([os.path.join(bin_dir, "tessaronctl"), "import", config], env=env,
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

        backup = os.path.join(documents, "stall-bench.fwc")
        run = subprocess.run([os.path.join(program, "stall-probe"), vkbd, backup], env=env,
                             stdout=subprocess.PIPE, stderr=None if os.environ.get("STALL_DEBUG") else subprocess.DEVNULL, timeout=300)
        lines = [l for l in run.stdout.decode().splitlines() if l.startswith("{")]
        if not lines:
            raise SystemExit("stall_bench: the probe reported nothing (exit %d)" % run.returncode)
        result = json.loads(lines[-1])
        result.update(latency_ms=args.latency_ms, macros=MACROS, actions=ACTIONS,
                      load_avg=os.getloadavg())
    finally:
        if daemon is not None and daemon.poll() is None:
            daemon.terminate()
            daemon.wait(5)
        shutil.rmtree(work, ignore_errors=True)
    with open(args.out, "w") as f:
        json.dump({"stall": result}, f, indent=1)
    for name, ms in result["stalls_ms"].items():
        print("stall: %-20s %6.1f ms" % (name, ms))
    print("stall: process start to the event loop %d ms" % result["startup_ms"])


if __name__ == "__main__":
    sys.exit(main())
