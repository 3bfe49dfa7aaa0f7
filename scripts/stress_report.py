#!/usr/bin/env python3
"""Writes the stress section of docs/RELIABILITY.md from the stress program's lines gathered by scripts/stress.

Usage: stress_report.py OUT_DIR CYCLES PROCESSES
"""
import os
import platform
import re
import subprocess
import sys

from filter_profiles import FILTERS
from run_record import RunRecord

GRAPHS = [f["suite"] for f in FILTERS]
BASELINE = {f["suite"]: "baseline-wave" if f["medium"] == "wave" else "baseline-avi" for f in FILTERS}
# The codes a failure line is likely to carry, named as vfwmsgs.h and winerror.h name them.
HRESULT_NAMES = {"0x8004020e": "VFW_E_BADALIGN", "0x80040207": "VFW_E_NO_ACCEPTABLE_TYPES",
                 "0x8004022a": "VFW_E_TYPE_NOT_ACCEPTED", "0x80040227": "VFW_E_WRONG_STATE",
                 "0x80004005": "E_FAIL", "0x80070057": "E_INVALIDARG", "0x8000ffff": "E_UNEXPECTED"}
LINE = re.compile(r"^process (\d+): (.*)$")
FIELD = re.compile(r'(\w+)=("[^"]*"|\S+)')


def run(*cmd):
    try:
        return subprocess.run(cmd, capture_output=True, text=True, check=False).stdout.strip()
    except OSError:
        return "unknown"


def parse(path):
    """Per process: {graph name: fields} from the workers' lines, and the summary's fields."""
    processes, summary = {}, {}
    with open(path) as f:
        for line in f:
            line = line.rstrip("\n")
            if line.startswith("summary "):
                summary = dict((k, v) for k, v in FIELD.findall(line))
                continue
            m = LINE.match(line)
            if not m:
                continue
            body = m.group(2)
            detail = body.split(" detail=", 1)[1] if " detail=" in body else ""
            fields = dict((k, v.strip('"')) for k, v in FIELD.findall(body.split(" detail=", 1)[0]))
            fields["detail"] = detail
            processes.setdefault(int(m.group(1)), {})[fields.get("graph", "?")] = fields
    return processes, summary


def growth(fields):
    """Private bytes per cycle from after the first to after the last cycle, or None."""
    try:
        n = int(fields["cycles"])
        first, last = int(fields["private_first"]), int(fields["private_last"])
    except (KeyError, ValueError):
        return None
    if n < 2 or first == 0:
        return None
    return (last - first) / (n - 1)


def mean(values):
    values = [v for v in values if v is not None]
    return sum(values) / len(values) if values else None


def kib(value):
    return "–" if value is None else f"{value / 1024:.0f} KiB"


def per_cycle(value):
    return "–" if value is None else f"{value:.0f}"


def main():
    out, cycles, processes = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    record = RunRecord(out)
    builds = [b for b in ("win32", "win64") if os.path.isdir(os.path.join(out, b))]
    recorded, commit, dirty, cpu, load = record.recorded, record.commit, record.dirty, record.cpu, record.load

    print("## The platform graphs under stress\n")
    print("Written by `make stress` (scripts/stress, tests/reliability/stress/). Each of our five filters sits in the graph a")
    print("user builds from the platform's own filters: File Source (Async), the WAVE Parser (audio filters) or the")
    print("AVI Splitter (video filters), a Sample Grabber with a counting callback, our filter, a second Sample")
    print("Grabber and the Null Renderer, with no reference clock. A cycle runs the graph and, in turn, waits for")
    print("EC_COMPLETE, stops as the parser's last sample passes the first grabber, stops in the middle of the run,")
    print("or seeks to zero while running; then it stops the graph and seeks to zero. Our filter's settings are")
    print("called from another thread in every cycle, and the filter is disconnected and reconnected every tenth")
    print("cycle. Every process first runs the same number of cycles of the same graph without our filter (the")
    print("baseline), then the graph with it; a step that outlasts 30 s ends the process as a hang naming the step.\n")
    print(f"- Commit: `{commit}`{' with local changes' if dirty else ''}, run on {recorded('date')[0]}")
    print(f"- Machine: {platform.node()}, {run('uname', '-srm')}, {cpu}, {os.cpu_count()} cores "
          f"(shared; load average {load('load_before')} before, {load('load_after')} after)")
    print(f"- Wine: {run('wine', '--version')}")
    print(f"- Run: {processes} parallel processes per filter and build ({', '.join(builds)}), {cycles} cycles per graph in each process\n")

    print("| build | filter | processes | cycles run | hangs | crashes | failures | private bytes after first → last cycle "
          "(mean) | growth per cycle, bytes | baseline: first → last | baseline growth per cycle | DllCanUnloadNow S_OK "
          "| longest step |")
    print("|---|---|---|---|---|---|---|---|---|---|---|---|---|")
    problems = []
    for build, graph in [(b, g) for b in builds for g in GRAPHS]:
        path = os.path.join(out, build, graph + ".txt")
        if not os.path.exists(path):
            print(f"| {build} | {graph} | not run | | | | | | | | | | |")
            continue
        procs, summary = parse(path)
        ours = [p.get(graph, {}) for p in procs.values()]
        base = [p.get(BASELINE[graph], {}) for p in procs.values()]
        mean_of = lambda rows, key: mean([int(r[key]) for r in rows if r.get(key, "0") not in ("0", "")])
        asked = [r for r in ours if "unload" in r]
        unload = sum(1 for r in asked if r["unload"] == "0x00000000")
        slowest = max(ours, key=lambda r: int(r.get("slowest_ms", "0") or 0), default={})
        print(f"| {build} | {graph} | {summary.get('processes', '?')} | {summary.get('cycles', '?')} | {summary.get('hangs', '?')} "
              f"| {summary.get('crashes', '?')} | {summary.get('failures', '?')} "
              f"| {kib(mean_of(ours, 'private_first'))} → {kib(mean_of(ours, 'private_last'))} "
              f"| {per_cycle(mean([growth(r) for r in ours]))} "
              f"| {kib(mean_of(base, 'private_first'))} → {kib(mean_of(base, 'private_last'))} "
              f"| {per_cycle(mean([growth(r) for r in base]))} | {unload} of {len(asked)} "
              f"| {slowest.get('slowest_ms', '–') + ' ms' if slowest.get('slowest') else '–'} |")
        for k, p in sorted(procs.items()):
            for name, r in p.items():
                if r.get("result") != "ok":
                    problems.append(f"- {build} {graph}, process {k}: {name} {r.get('result')} after {r.get('cycles', '?')} "
                                    f"cycles: {r.get('detail') or r.get('exit', '')}")
    print("\nPrivate bytes are the process's committed private memory (`GetProcessMemoryInfo`: `PrivateUsage`, or")
    print("`PagefileUsage` where Wine leaves `PrivateUsage` at zero). DllCanUnloadNow is asked of mivo.ax after the")
    print("process's last graph and filter are released, in every process that was not ended by a hang or a crash.\n")
    if problems:
        print("## What failed\n")
        counts, first = {}, {}
        for p in problems:
            key = re.sub(r"process \d+", "process N", re.sub(r"\d+", "#", p))
            counts[key] = counts.get(key, 0) + 1
            first.setdefault(key, p)
        for key, p in first.items():
            p = re.sub(r"0x[0-9a-f]{8}", lambda m: m.group(0) + (f" ({HRESULT_NAMES[m.group(0)]})" if m.group(0) in HRESULT_NAMES else ""), p)
            print(p + (f" (and {counts[key] - 1} more processes alike)" if counts[key] > 1 else ""))
        print()
    print("## How to run\n")
    print("```sh")
    print("make stress                          # both builds, 8 processes × 1000 cycles per filter, then this file")
    print("CYCLES=200 PROCESSES=4 BUILDS=win32 make stress   # a shorter run, one build")
    print("scripts/winerun build/win32/bin/platform_stress.exe audio-resample --cycles 100 --processes 2")
    print("```")


if __name__ == "__main__":
    main()
