#!/usr/bin/env python3
"""The hostile-input section of docs/RELIABILITY.md from a run's output directory:
    hostile_report.py OUT SEED CASES PROCESSES "FILTERS"
Reads OUT/FILTER-K.txt (tests/reliability/hostile/hostile_input.cpp's lines) and .err (findings)."""
import collections, glob, os, platform, re, subprocess, sys

out, seed, cases, processes, filters = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), sys.argv[5].split()

def read(name):
    try:
        return open(os.path.join(out, name)).read().strip()
    except FileNotFoundError:
        return ""

def kv(line):
    return dict(re.findall(r'(\w+)=("[^"]*"|\S+)', line))

rows, kinds, findings = [], {}, []
for f in filters:
    tried = probes = passed = nfind = crashes = hangs = failed = 0
    unload_ok = runs = 0
    seconds = 0.0
    by_kind = collections.defaultdict(collections.Counter)
    for path in sorted(glob.glob(os.path.join(out, f"{f}-*.txt"))):
        runs += 1
        summary = None
        for line in open(path):
            d = kv(line)
            if line.startswith("result "):
                by_kind[d["kind"]][d["hr"]] += int(d["count"])
            elif "result" in d and d["result"] in ("hang", "crash", "failed"):
                crashes += d["result"] == "crash"
                hangs += d["result"] == "hang"
                failed += d["result"] == "failed"
                findings.append(f"{f}: {line.strip()}")
            elif line.startswith("filter=") and "cases" in d:
                summary = d
        if summary:
            tried += int(summary["cases"]); probes += int(summary["probes"]); passed += int(summary["passed_on"])
            nfind += int(summary["findings"]); seconds = max(seconds, float(summary["seconds"]))
            unload_ok += summary["unload"] == "S_OK"
        err = path[:-4] + ".err"
        if os.path.exists(err):
            findings += [l.strip() for l in open(err) if l.startswith("FINDING")][:20]
    rows.append((f, runs, tried, probes, nfind, crashes, hangs, failed, passed, unload_ok, seconds))
    kinds[f] = by_kind

load_before, load_after = read("load_before"), read("load_after")
la = lambda s: s.split("load average:")[-1].strip() if "load average" in s else "?"
commit = read("commit").split("\n")
cpu = "?"
try:
    for line in open("/proc/cpuinfo"):
        if line.startswith("model name"):
            cpu = line.split(":", 1)[1].strip(); break
except OSError:
    pass
try:
    wine = subprocess.run(["wine", "--version"], capture_output=True, text=True, timeout=30).stdout.strip()
except Exception:
    wine = "?"

p = print
p("## Hostile input to each filter")
p()
p("Written by `scripts/hostile_input` (tests/reliability/hostile/, `make fuzz`). Each filter from mivo.ax sits between our test")
p("source and a recording sink in the platform's graph manager, running, with no clock. A case hands it, through its")
p("real pin calls, a sample from a guard-page buffer (lengths beyond the buffer, zero, negative, at the limits; times")
p("missing, reversed, at the INT64 limits; every combination of sync point, preroll and discontinuity; stream ids")
p("other than media; sometimes a media type attached), a media type for `QueryAccept` on either pin, a connection")
p("of a second instance through `Connect`/`ReceiveConnection` with a hostile type, then its output's connection and")
p("a pause and stop, or a `NewSegment` with hostile times and rates. Types: every major, sub and format type the")
p("filter names and random ones, format blocks of every length from 0 to beyond the structure, fields at their limits")
p("(zero, negative, 2^31-1, products beyond 32 bits, pictures larger than their sample, WAVEFORMATEX with zero or huge")
p("rates, alignments and channel counts). After every 8 cases a flush and a good sample: it must arrive as it did at")
p("the start (for the pass-through filters, byte for byte as sent; for the video buffer filter, as the picture")
p("routines make it). A result code no contract names, a probe that fails, a delivered sample of the filter's own")
p("that claims more than its buffer, a fault on a guard page, a hang (30 s per step) or live objects left at the end")
p("(DllCanUnloadNow) is a finding.")
p()
p(f"- Commit: `{commit[0]}`{' (with local changes)' if len(commit) > 1 and commit[1] else ''}, run on {read('date')}")
p(f"- Machine: {platform.node()}, Linux {platform.release()} {platform.machine()}, {cpu}, {os.cpu_count()} cores "
  f"(shared; load average {la(load_before)} before, {la(load_after)} after)")
p(f"- Wine: {wine}")
p(f"- Run: seed {seed}, {cases} cases per filter in {processes} processes each (case ranges of the one seed), "
  f"{read('seconds')} s in all")
p()
p("| filter | processes | cases | probes (good sample after a batch) | findings | crashes | hangs | failed starts | case samples passed on as upstream made them | DllCanUnloadNow S_OK | slowest process |")
p("|---|---|---|---|---|---|---|---|---|---|---|")
for (f, runs, tried, probes, nfind, crashes, hangs, failed, passed, unload_ok, seconds) in rows:
    p(f"| {f} | {runs} | {tried} | {probes} | {nfind} | {crashes} | {hangs} | {failed} | {passed} | {unload_ok} of {runs} | {seconds:.0f} s |")
p()
p("Results by kind of case (HRESULT: count):")
p()
p("| filter | kind | results |")
p("|---|---|---|")
for f in filters:
    for kind in sorted(kinds[f]):
        res = ", ".join(f"{hr} {n}" for hr, n in kinds[f][kind].most_common())
        p(f"| {f} | {kind} | {res} |")
p()
if findings:
    p("Findings of this run:")
    p()
    for line in findings[:50]:
        p(f"- `{line}`")
else:
    p("Findings of this run: none.")
p()
p("Samples passed on as upstream made them are control-stream samples (passed straight downstream, as the framework")
p("does) and, in the time offset filter, samples transformed in place; they carry upstream's own claims and are")
p("counted, not judged.")
p()
p("## How to run")
p()
p("```sh")
p(f"scripts/hostile_input --seed {seed}                         # this run: CASES={cases} PROCESSES={processes}")
p("CASES=20000 PROCESSES=2 scripts/hostile_input            # a shorter run")
p(f"scripts/winerun build/win32/bin/hostile_input.exe video-buffer --seed {seed} --first 4096 --cases 8   # one batch again")
p("ctest --preset win32 -R hostile_input_test               # the form in make test: 3000 cases per filter")
p("```")
p()
p("A finding names its filter, seed and case; rerun the batch it belongs to (cases from a multiple of 8) with")
p("`--first` and `--cases`: a case's randomness comes from the seed and its index alone.")
