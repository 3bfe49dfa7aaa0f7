#!/usr/bin/env python3
"""The failing-neighbours section of docs/RELIABILITY.md from the outputs of scripts/failing_neighbours:
    scripts/failing_report.py OUT SHAPES PROCESSES SEED"""
import collections
import glob
import os
import platform
import re
import subprocess
import sys

from filter_profiles import FILTERS
from run_record import RunRecord

out, shapes, processes, seed = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
filters = [f["name"] for f in FILTERS]
kinds = ["ReceiveConnection", "QueryAccept", "SetProperties", "Commit", "GetBuffer", "Receive", "EndOfStream"]
outcomes = [("failure_returned_upstream", "failure returned upstream"),
            ("S_FALSE_returned_upstream", "S_FALSE returned upstream"),
            ("absorbed", "nothing upstream (absorbed)"),
            ("connection_failed", "connection failed"),
            ("run_failed", "Run failed"),
            ("type_refused,_EC_ERRORABORT", "type refused, EC_ERRORABORT"),
            ("compared_with_the_input_taken", "of all, compared with the input taken")]


def run(*cmd):
    try:
        return subprocess.run(cmd, capture_output=True, text=True).stdout.strip()
    except OSError:
        return "unknown"


record = RunRecord(out)
recorded = record.recorded


def problems_in(path):
    text = open(path, errors="replace").read()
    return {"failed": len(re.findall(r"^\[  FAILED  \] EveryFilter", text, re.M)),
            "crash": len(re.findall(r"CRASH|Unhandled exception", text)),
            "hang": len(re.findall(r"DEADLOCK|HANG", text))}


neighbours = {f: collections.Counter() for f in filters}
fresh = {f: collections.Counter() for f in filters}
steps = {}
issues = {f: collections.Counter() for f in filters}
for path in sorted(glob.glob(os.path.join(out, "*.txt"))):
    name = os.path.basename(path)
    m = re.match(r"(failing_neighbours_test|failing_new_test)-(\w+)-\d+\.txt", name)
    if not m:
        continue
    program, f = m.groups()
    for part in (path, path[:-4] + ".err"):
        if os.path.exists(part):
            issues[f].update(problems_in(part))
    for line in open(path, errors="replace"):
        if line.startswith("FIGURES "):
            c = neighbours[f]
            c["processes"] += 1
            for key, value in re.findall(r"(\S+)=(\S+)", line):
                if key in ("shapes", "cases", "findings") or key.startswith("kind:") or key.startswith("outcome:"):
                    c[key] += int(value)
                elif key == "seconds":
                    c["seconds"] = max(c["seconds"], float(value))
        elif line.startswith("FAILING-NEW "):
            c = fresh[f]
            c["processes"] += 1
            head, _, tail = line.partition(" steps: ")
            for key, value in re.findall(r"(\S+)=(\S+)", head):
                if key in ("shapes", "runs"):
                    c[key] += int(value)
                elif key == "allocations":
                    c["allocations"] = int(value)
                elif key == "seconds":
                    c["seconds"] = max(c["seconds"], float(value))
            steps[f] = tail.strip()

commit, dirty, cpu, load = record.commit, record.dirty, record.cpu, record.load

print("## Failing neighbours and failing allocation\n")
print("Written by `scripts/failing_neighbours` (run by `make fuzz`; tests/reliability/failing/). Each filter sits between our test")
print("source and a sink that hands out its own allocator (the platform's memory allocator behind a wrapper) and")
print("refuses any other. A clean run of a short stream (a new segment, a few samples, one perhaps carrying the")
print("connection type, perhaps a second new segment, end of stream) counts the calls the filter makes of each")
print("kind; then each call index of each kind fails in turn: `ReceiveConnection` (VFW_E_TYPE_NOT_ACCEPTED),")
print("`QueryAccept` (S_FALSE), `SetProperties` (E_FAIL, or granting one buffer of half the size), `Commit`")
print("(E_OUTOFMEMORY), `GetBuffer` (E_OUTOFMEMORY, VFW_E_NOT_COMMITTED), `Receive` (E_FAIL, S_FALSE,")
print("VFW_E_WRONG_STATE) and `EndOfStream` (E_FAIL). Each case checks that every sample reaching the sink is one")
print("a clean run delivers, in order (for the audio resample filter, whose resampler keeps history, a clean run")
print("of the input it took once a sample was refused upstream), that a failure goes back upstream (at once, or")
print("from a later `Receive` of a buffering filter, whose worker keeps a refusal until the next flush), that the")
print("graph gets no EC_ERRORABORT except for a refused attached type, and that after a stop or a flush (in turn)")
print("the same stream is delivered exactly as a clean run delivers it. Every call is bounded (a call that does")
print("not return ends the program naming it). The second program links each filter in and replaces `new` (every")
print("form) with one that fails the k-th allocation of a run, k = 0, 1, 2, ... until a run fails none; each run")
print("must end in a defined result with every object and every counted allocation released.\n")
print(f"- Commit: `{commit}`{' with local changes' if dirty else ''}, run on {recorded('date')[0]}, "
      f"{recorded('seconds')[0]} s wall time")
print(f"- Machine: {platform.node()}, {run('uname', '-srm')}, {cpu}, {os.cpu_count()} cores "
      f"(shared; load average {load('load_before')} before, {load('load_after')} after)")
print(f"- Wine: {run('wine', '--version')}")
print(f"- Run: {processes} processes per filter and program, {shapes} seeded shapes each (seeds {seed} to "
      f"{seed + processes * shapes - 1}) plus the fixed shape\n")

print("### Failing neighbours: injection points tried, by kind, and how they ended\n")
print("| filter | shapes | cases | " + " | ".join(kinds) + " | " + " | ".join(o[1] for o in outcomes) +
      " | findings | crashes | hangs |")
print("|---|" + "---|" * (2 + len(kinds) + len(outcomes) + 3))
for f in filters:
    c = neighbours[f]
    row = [f, str(c["shapes"]), str(c["cases"])] + [str(c["kind:" + k]) for k in kinds] + \
          [str(c["outcome:" + o[0]]) for o in outcomes] + \
          [str(c["findings"] or issues[f]["failed"]), str(issues[f]["crash"]), str(issues[f]["hang"])]
    print("| " + " | ".join(row) + " |")
print("\nA case whose failure was not reached (a `QueryAccept` that only the time offset filter makes, while an")
print("attached type is checked) is not counted. \"Nothing upstream\": a buffering filter's worker met the")
print("failure, so upstream's calls had all returned, or the filter went on with S_FALSE (the frame eater")
print("delivers every copy of a frame whatever downstream answers short of a failure).\n")

print("### Failing `new`: every allocation of a run failed in turn\n")
print("| filter | shapes | runs | allocations in a run of the fixed stream, by step | findings | crashes |")
print("|---|---|---|---|---|---|")
for f in filters:
    c = fresh[f]
    print(f"| {f} | {c['shapes']} | {c['runs']} | {c['allocations']}: {steps.get(f, '')} | "
          f"{issues[f]['failed'] if c['processes'] else '-'} | {issues[f]['crash']} |")
print("\nThe steps count every allocation of our code on the filter's side of the harness: the filter and its")
print("pins, the base classes' enumerators and media types during connection (our test source is built on the")
print("same base classes), the buffering filters' delivery queue and its worker at Run, the audio resample")
print("filter's resampler at its first sample after each start.\n")

print("### Findings\n")
clean = all(neighbours[f]["findings"] == 0 and not any(issues[f].values()) for f in filters)
if clean:
    print("- In the filters and base classes: none in this run.")
else:
    print("- In the filters and base classes: the failing cases of this run are named in build/failing/*.txt.")
print("- In the platform, left alone: Wine 8's graph manager uses the pin enumerator it asks for in `Run` and")
print("  `RemoveFilter` without checking `EnumPins`'s result, so a filter whose enumerator cannot be allocated")
print("  crashes the graph manager; the failing-`new` program therefore changes state by calling the filters")
print("  itself and exempts the graph's teardown.\n")

print("### How to run\n")
print("```sh")
print(f"SHAPES={shapes} PROCESSES={processes} SEED={seed} scripts/failing_neighbours   # this run")
print("ctest --preset win32 -R 'failing_(neighbours|new)_test'                       # the short form in make test")
print("MIVO_FAILING_FILTER=AudioResample MIVO_FAILING_SHAPES=1 MIVO_FAILING_SEED=42 \\")
print("  scripts/winerun build/win32/bin/failing_neighbours_test.exe                # one filter, shape seed 42")
print("```")
