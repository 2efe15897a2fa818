#!/usr/bin/env python3
"""Prints one table of the figures asked for, each as a ratio of two things measured side by side
in the same run (or of one measured thing to a fixed budget), with its target.

Input: the Google Benchmark JSON files of one `bench/run` (`--benchmark_out`) and the JSON of
bench/program_bench.py. A figure whose inputs are missing is shown as not measured.
"""

import json
import statistics
import sys


def load(paths):
    benchmarks, program, stall, context = {}, None, None, {}
    for path in paths:
        try:
            with open(path) as f:
                data = json.load(f)
        except (OSError, ValueError):
            continue  # a benchmark executable whose filter matched nothing writes no JSON
        if "benchmarks" in data:
            context = context or data.get("context", {})
            for b in data["benchmarks"]:
                if b.get("run_type", "iteration") != "iteration" or b.get("error_occurred"):
                    continue
                # "BM_X/iterations:3/real_time" is found as "BM_X" too; arguments stay in the name.
                name = b.get("run_name", b["name"])
                for suffix in ("/real_time", "/process_time"):
                    name = name.removesuffix(suffix)
                if "/iterations:" in name:
                    name = name.split("/iterations:")[0]
                benchmarks.setdefault(name, []).append(b)
        elif "idle" in data:
            program = data
        elif "stall" in data:
            stall = data["stall"]
    return benchmarks, program, stall, context


SCALE = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}


def seconds(runs, field="real_time"):
    """Mean time per iteration in seconds over the entries of one benchmark name."""
    return statistics.mean(r[field] * SCALE[r.get("time_unit", "ns")] for r in runs)


def fmt_time(s):
    if s >= 1:
        return "%.2f s" % s
    if s >= 1e-3:
        return "%.1f ms" % (s * 1e3)
    return "%.2f µs" % (s * 1e6)


class Table:
    def __init__(self):
        self.rows = []

    def add(self, issue, figure, measured, ratio, target, ok):
        verdict = "—" if ok is None else ("ok" if ok else "MISSED")
        self.rows.append((issue, figure, measured, ratio, target, verdict))

    def missing(self, issue, figure, target, why="not measured"):
        self.rows.append((issue, figure, why, "—", target, "—"))

    def print(self):
        header = ("issue", "figure", "measured side by side", "ratio", "target", "verdict")
        widths = [max(len(str(r[i])) for r in self.rows + [header]) for i in range(len(header))]
        line = lambda r: "| " + " | ".join(str(c).ljust(w) for c, w in zip(r, widths)) + " |"
        print(line(header))
        print("|" + "|".join("-" * (w + 2) for w in widths) + "|")
        for r in self.rows:
            print(line(r))


def main(paths):
    b, program, stall, context = load(paths)
    t = Table()
    budget_2ms = 2e-3

    # Issue 2: our share of a transaction, and a full macro-area write at 1 ms per reply.
    if "BM_TransactionZeroLatency" in b and "BM_DeviceModelAlone" in b:
        ours = seconds(b["BM_TransactionZeroLatency"]) - seconds(b["BM_DeviceModelAlone"])
        t.add(2, "our cost per transaction (model alone taken off) / 2 ms round trip",
              "%s vs model %s" % (fmt_time(seconds(b["BM_TransactionZeroLatency"])),
                                  fmt_time(seconds(b["BM_DeviceModelAlone"]))),
              "%.3f %%" % (100 * ours / budget_2ms), "≤ 1 % (20 µs)", ours / budget_2ms <= 0.01)
    else:
        t.missing(2, "our cost per transaction / 2 ms round trip", "≤ 1 % (20 µs)")
    if "BM_FullMacroAreaWrite1ms" in b and "BM_LatencyFloor1ms" in b:
        write, floor = seconds(b["BM_FullMacroAreaWrite1ms"]), seconds(b["BM_LatencyFloor1ms"])
        t.add(2, "32,640-byte macro-area write at 1 ms latency / 583 bare 1 ms sleeps",
              "%s vs %s" % (fmt_time(write), fmt_time(floor)), "%.3f ×" % (write / floor),
              "≤ 1.05 ×", write / floor <= 1.05)
    else:
        t.missing(2, "macro-area write at 1 ms latency / bare 1 ms sleeps", "≤ 1.05 ×")

    # Issue 3: a transaction through the library and the daemon's socket.
    if "BM_TransactionThroughDaemon" in b and "BM_TransactionInProcessModel" in b:
        daemon = seconds(b["BM_TransactionThroughDaemon"])
        local = seconds(b["BM_TransactionInProcessModel"])
        t.add(3, "transaction through the daemon socket / 2 ms round trip",
              "%s vs in-process %s" % (fmt_time(daemon), fmt_time(local)),
              "%.2f %%" % (100 * daemon / budget_2ms), "≤ 5 %", daemon / budget_2ms <= 0.05)
    else:
        t.missing(3, "transaction through the daemon socket / 2 ms round trip", "≤ 5 %")

    # Issue 4: profile files.
    if "BM_ValidateAndLoadLargestFile" in b and "BM_ReadLargestFile" in b:
        load_s, read_s = seconds(b["BM_ValidateAndLoadLargestFile"]), seconds(b["BM_ReadLargestFile"])
        t.add(4, "validate + load of the largest profile file / reading its bytes",
              "%s vs %s" % (fmt_time(load_s), fmt_time(read_s)), "%.2f ×" % (load_s / read_s),
              "≤ 5 ×", load_s / read_s <= 5)
    else:
        t.missing(4, "validate + load of the largest file / reading its bytes", "≤ 5 ×")
    if "BM_FullRestore1ms" in b and "BM_RestoreFloor1ms" in b:
        restore, floor = seconds(b["BM_FullRestore1ms"]), seconds(b["BM_RestoreFloor1ms"])
        count = int(b["BM_FullRestore1ms"][0].get("transactions", 0))
        t.add(4, "full restore at 1 ms latency / its %d transactions as bare 1 ms sleeps + 10 ms"
              % count, "%s vs %s" % (fmt_time(restore), fmt_time(floor)),
              "%.3f ×" % (restore / floor), "≤ 1.05 ×", restore / floor <= 1.05)
    else:
        t.missing(4, "full restore at 1 ms latency / bare 1 ms sleeps", "≤ 1.05 ×")

    # Issue 9: the preview's worst tick against its 50 ms period.
    ticks = {n: r for n, r in b.items() if n.startswith("BM_PreviewTick/")}
    if ticks:
        worst_name = max(ticks, key=lambda n: seconds(ticks[n], "cpu_time"))
        worst = seconds(ticks[worst_name], "cpu_time")
        effect = worst_name.split("effect:")[1].split("/")[0] if "effect:" in worst_name else "?"
        t.add(9, "worst effect-preview tick (effect %s, CPU) / 50 ms period" % effect,
              fmt_time(worst), "%.4f %%" % (100 * worst / 50e-3), "≤ 1 %", worst / 50e-3 <= 0.01)
    else:
        t.missing(9, "worst effect-preview tick / 50 ms period", "≤ 1 %")
    if "BM_BaseColourAllKeysFollowing" in b:
        t.add(9, "base-colour change with every key following (file writes included)",
              fmt_time(seconds(b["BM_BaseColourAllKeysFollowing"])), "—", "none set", None)

    # Issues 6 and 10: the real program under a display, against the virtual keyboard.
    if program:
        if program.get("start_to_tray_s"):
            start = statistics.median(program["start_to_tray_s"])
            bare = statistics.median(program["bare_dialog_start_tray_s"])
            t.add(6, "start to tray-ready, a tray host answering / a bare Qt dialog's start (medians"
                  " of %d, in turn)" % len(program["start_to_tray_s"]),
                  "%s vs %s" % (fmt_time(start), fmt_time(bare)), "%.2f ×" % (start / bare), "≤ 2 ×",
                  start / bare <= 2)
        else:
            t.missing(6, "start to tray-ready (no dbus-daemon or tray watcher)", "≤ 2 ×")
        start = statistics.median(program["start_without_tray_s"])
        bare = statistics.median(program["bare_dialog_start_s"])
        t.add(6, "start without a tray, the window shown / a bare Qt dialog's start (medians of %d)"
              % len(program["start_without_tray_s"]), "%s vs %s" % (fmt_time(start), fmt_time(bare)),
              "%.2f ×" % (start / bare), "none set", None)
        idle = program["idle"]
        hidden = idle["hidden"]
        t.add(6, "idle CPU, window hidden (/Start) / one core",
              "over %.0f s" % hidden["seconds"], "%.3f %%" % (100 * hidden["cpu_share"]),
              "≤ 0.1 %", hidden["cpu_share"] <= 0.001)
        t.add(6, "resident memory after start (window hidden)",
              "%d MiB" % (hidden["rss_kib"] // 1024), "—", "none set", None)
        off, on = idle["shown_panel_off"], idle["shown_panel_on"]
        if off.get("lighting_in_program"):
            t.add(10, "idle CPU, window shown, lighting panel off / one core",
                  "over %.0f s" % off["seconds"], "%.3f %%" % (100 * off["cpu_share"]),
                  "≤ 0.1 %", off["cpu_share"] <= 0.001)
        else:
            t.add(10, "idle CPU, window shown (no lighting panel in the window yet) / one core",
                  "over %.0f s" % off["seconds"], "%.3f %%" % (100 * off["cpu_share"]),
                  "≤ 0.1 %", off["cpu_share"] <= 0.001)
        if on.get("panel_on"):
            t.add(10, "idle CPU, window shown, lighting panel on (preview running) / one core",
                  "over %.0f s" % on["seconds"], "%.3f %%" % (100 * on["cpu_share"]),
                  "none set", None)
        else:
            # The switch was preset, but the program's trace never showed the panel read it.
            t.add(10, "idle CPU, window shown, panel switch preset on, panel not seen / one core",
                  "over %.0f s" % on["seconds"], "%.3f %%" % (100 * on["cpu_share"]),
                  "none set", None)
    else:
        t.missing(6, "start to tray-ready / a bare Qt dialog's start", "≤ 2 ×")
        t.missing(6, "idle CPU, window hidden / one core", "≤ 0.1 %")
        t.missing(10, "idle CPU, window shown, lighting panel off / one core", "≤ 0.1 %")

    # Issue 16: the longest stall of the window's thread, the keyboard at 2 ms per reply holding
    # the largest realistic configuration.
    if stall:
        for name, ms in stall["stalls_ms"].items():
            t.add(16, "longest UI-thread stall: %s / 50 ms" % name, "%.1f ms" % ms,
                  "%.2f" % (ms / 50), "≤ 1", ms <= 50)
    else:
        t.missing(16, "longest UI-thread stall per moment / 50 ms", "≤ 1")

    load_avg = context.get("load_avg") or (program or {}).get("load_avg") or []
    print()
    print("Ratios (%s; %s CPUs, load average %s)" % (
        context.get("date", "this run"), context.get("num_cpus", "?"),
        " ".join("%.1f" % x for x in load_avg) or "?"))
    print()
    t.print()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
