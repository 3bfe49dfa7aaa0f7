#!/usr/bin/env python3
"""Writes the state-sequences section of docs/RELIABILITY.md from the lines of the state_sequences
processes gathered by scripts/state_sequences.

Usage: state_sequences_report.py OUT_DIR SEQUENCES PROCESSES SEED
"""
import glob
import os
import platform
import re
import subprocess
import sys

from filter_profiles import FILTERS as PROFILES
from run_record import RunRecord

FILTERS = [f["suite"] for f in PROFILES]
KINDS = ["Pause", "Run", "Stop", "BeginFlush", "EndFlush", "NewSegment", "EndOfStream", "Samples", "Settings",
         "DisconnectInput", "DisconnectOutput", "ReconnectInput", "ReconnectOutput"]
WHAT = {
    "Pause": "IMediaControl::Pause", "Run": "IMediaControl::Run", "Stop": "IMediaControl::Stop",
    "BeginFlush": "BeginFlush from the source's pin", "EndFlush": "EndFlush from the source's pin",
    "NewSegment": "NewSegment on the source thread", "EndOfStream": "EndOfStream on the source thread",
    "Samples": "1 to 4 samples on the source thread", "Settings": "1 to 3 control calls on a second thread",
    "DisconnectInput": "disconnect the input (refused unless stopped)",
    "DisconnectOutput": "disconnect the output (refused unless stopped)",
    "ReconnectInput": "reconnect the input with one of the filter's types (refused unless stopped)",
    "ReconnectOutput": "reconnect the output (refused unless stopped)",
}
FIELD = re.compile(r"(\w+)=(\S+)")


def run(*cmd):
    try:
        return subprocess.run(cmd, capture_output=True, text=True, check=False).stdout.strip()
    except OSError:
        return "unknown"


def parse(out, name):
    """All processes of one filter added up."""
    kinds = {k: {"steps": 0, "calls": 0, "longest": 0.0, "results": {}} for k in KINDS}
    total = {"sequences": 0, "steps": 0, "final_runs_good": 0, "unload_ok": 0, "processes": 0}
    results, problems = {"ok": 0, "failed": 0, "hang": 0, "crash": 0}, []
    for path in sorted(glob.glob(os.path.join(out, name + ".*.txt"))):
        total["processes"] += 1
        result = None
        for line in open(path):
            line = line.rstrip("\n")
            if line.startswith("exit="):
                if result is None:
                    results["crash"] += 1
                    problems.append(f"a process ended with {line} and no result line")
                continue
            body = line.split(" ", 1)[1] if " " in line else ""
            if body.startswith("result="):
                head, _, detail = body.partition(" detail=")
                result = head.split("=", 1)[1]
                results[result] = results.get(result, 0) + 1
                if result != "ok":
                    problems.append(f"{result}: {detail}")
                continue
            fields = dict(FIELD.findall(body))
            if "kind" in fields:
                k = kinds[fields["kind"]]
                k["steps"] += int(fields["steps"])
                k["calls"] += int(fields["calls"])
                k["longest"] = max(k["longest"], float(fields["longest_ms"]))
                for item in filter(None, fields.get("results", "").split(",")):
                    code, n = item.rsplit(":", 1)
                    k["results"][code] = k["results"].get(code, 0) + int(n)
            elif "final_runs_good" in fields:
                for key in ("sequences", "steps", "final_runs_good", "unload_ok"):
                    total[key] += int(fields[key])
    return kinds, total, results, problems


def main():
    out, sequences, processes, seed = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
    record = RunRecord(out)
    recorded, commit, dirty, cpu, load = record.recorded, record.commit, record.dirty, record.cpu, record.load

    print("## Random state sequences\n")
    print("Written by `scripts/state_sequences` (run by `make fuzz`; tests/reliability/sequences/). Each sequence builds a graph")
    print("in the platform's graph manager: our test source, the filter, and downstream our test sink (even")
    print("sequences) or the platform's Sample Grabber and Null Renderer (odd ones), without a clock. Then 20 to 60")
    print("seeded random steps: Pause, Run and Stop through IMediaControl; BeginFlush and EndFlush from the source's")
    print("pin on the application's thread, as a seek flushes (EndFlush once the source thread has left our pin;")
    print("a flush is ended before connections change); NewSegment, EndOfStream and samples (missing times,")
    print("discontinuity and preroll flags at random) on the source's streaming thread; disconnection and")
    print("reconnection of each pin, with another of the filter's input types, which must succeed while stopped")
    print("and be refused, leaving the connection as it was, while paused or running; and setting changes")
    print("through the control interface on a second thread (values in and out of range, state-dependent")
    print("setters in every state). Every call is a step named to a watchdog: one that outlasts 30 s ends the")
    print("process as a hang naming the step. After the steps, the settings go back to their defaults, both pins")
    print("are reconnected and a clean run of 6 samples must reach downstream whole, in order, followed by the end")
    print("of stream (EC_COMPLETE from the Null Renderer); once everything is released, DllCanUnloadNow must")
    print("answer S_OK and none of the test's own filters and pins may be alive.\n")
    print(f"- Commit: `{commit}`{' with local changes' if dirty else ''}, run on {recorded('date')[0]}")
    print(f"- Machine: {platform.node()}, {run('uname', '-srm')}, {cpu}, {os.cpu_count()} cores "
          f"(shared; load average {load('load_before')} before, {load('load_after')} after)")
    print(f"- Wine: {run('wine', '--version')}")
    print(f"- Run: seed {seed}, {sequences} sequences per filter in {processes} parallel processes, "
          f"{recorded('seconds')[0]} s wall time in all: "
          f"`SEQUENCES={sequences} PROCESSES={processes} scripts/state_sequences --seed {seed}`\n")

    print("| filter | sequences | steps | calls | hangs | crashes | failures | clean runs delivered | "
          "nothing left after release | longest call |")
    print("|---|---|---|---|---|---|---|---|---|---|")
    tables, problems = [], []
    for name in FILTERS:
        kinds, total, results, found = parse(out, name)
        if total["processes"] == 0:
            print(f"| {name} | not run | | | | | | | | |")
            continue
        calls = sum(k["calls"] for k in kinds.values())
        slowest = max(KINDS, key=lambda k: kinds[k]["longest"])
        print(f"| {name} | {total['sequences']} | {total['steps']} | {calls} | {results.get('hang', 0)} "
              f"| {results.get('crash', 0)} | {results.get('failed', 0)} | {total['final_runs_good']} "
              f"| {total['unload_ok']} | {kinds[slowest]['longest']:.1f} ms ({slowest}) |")
        problems += [f"- {name}: {p}" for p in found]
        rows = [f"### {name}\n", "| step | what | steps | calls | outcomes | longest call |", "|---|---|---|---|---|---|"]
        for k in KINDS:
            r = kinds[k]
            outcomes = ", ".join(f"{code} {n}" for code, n in sorted(r["results"].items(), key=lambda i: -i[1]))
            rows.append(f"| {k} | {WHAT[k]} | {r['steps']} | {r['calls']} | {outcomes or '–'} | {r['longest']:.1f} ms |")
        tables.append("\n".join(rows))
    print("\nA step's calls: the state changes count the clean run's Run and Stop too, the sample steps every sample")
    print("(the clean run's included), the setting steps every control call. An outcome is the HRESULT the call")
    print("returned: refusals such as VFW_E_NOT_STOPPED, VFW_E_ALREADY_CONNECTED, VFW_E_NOT_COMMITTED (our")
    print("source's allocator while stopped), VFW_E_NO_ALLOCATOR or VFW_E_NOT_CONNECTED (a pin disconnected by an")
    print("earlier step) and S_FALSE (a sample met a flush) are what the state at that moment calls for. The longest")
    print("calls, in the sequences traced, were flushes into the platform's Null Renderer while it waited for its")
    print("first sample to complete a pause (up to seconds under Wine; with our sink downstream such a flush took")
    print("well under a millisecond).\n")
    print("\n\n".join(tables))
    print()
    if problems:
        print("### What failed in this run\n")
        print("\n".join(problems))
        print()
    print("### Findings and their fixes\n")
    print("| symptom | cause | fix | regression case |")
    print("|---|---|---|---|")
    print("| After a flush that its upstream began and never ended (the upstream pin was disconnected meanwhile), "
          "every filter refused every sample of the next connection with S_FALSE | the input pin's flushing state "
          "outlived its connection | `CBaseInputPin::BreakConnect` ends the flush (and clears the run-time error) "
          "| `StateSequences.AFlushLeftOpenEndsWithItsConnection`, each filter |")
    print("| With the platform's renderer downstream, the buffer filter and the video buffer filter delivered one "
          "sample of the next run and then refused every sample with S_FALSE (seed 16, video-buffer sequence 1) | "
          "a flush begun while running and ended after Stop: the buffering output pin passed EndFlush only through "
          "its delivery queue, which Stop destroys, so downstream kept flushing | without a queue, "
          "`CBufferFilterOutputPin` passes BeginFlush and EndFlush straight downstream "
          "| `StateSequences.AFlushBegunWhileRunningEndsDownstreamAfterAStop`, each filter; sequence 1 of the short "
          "form |")
    print("| About one sequence in ten thousand hung (time offset, audio resample, frame eater, video buffer), "
          "never when replayed alone | not the filters: a backtrace of every thread of a hung process (seed 107, "
          "video-buffer sequence 2268) showed no thread inside mivo.ax, the owner waiting for its job thread to "
          "finish and the job thread asleep in the C++ library's condition variable (winpthreads) with its stop "
          "posted: a lost wake-up | the tests' job thread waits on the system's SRW lock and condition variables "
          "| the long run: 24 000 video-buffer sequences with 0 hangs after the fix, against 1 in 24 000 before, "
          "and this section's run |")
    print("\nLeft alone (the platform's): a flush left open while our output is reconnected to the platform's "
          "Sample Grabber leaves the grabber's input flushing for good, so the harness ends every flush before it "
          "changes a connection, as a seek would.\n")
    print("### How to run\n")
    print("```sh")
    print("scripts/state_sequences                       # 1000 sequences per filter in 4 processes, then this section")
    print("SEQUENCES=200 PROCESSES=2 scripts/state_sequences --seed 7")
    print("ctest --preset win32 -R state_sequences       # the short form: 20 sequences per filter, seed 16")
    print(f"scripts/winerun build/win32/bin/state_sequences.exe video-buffer --seed {seed} --first 1 --sequences 1 --trace")
    print("```")


if __name__ == "__main__":
    main()
