#!/usr/bin/env python3
"""Writes the soak section of docs/RELIABILITY.md from a scripts/soak run's folder:
    scripts/soak_report.py FOLDER HOURS JITTER_HOURS"""
import glob
import os
import re
import sys

from run_record import RunRecord

FIELD = re.compile(r"(\w+)=(\S+)")


def runs(folder):
    """Every finished run's figures, with its build and kind from the file name."""
    found = []
    for path in sorted(glob.glob(os.path.join(folder, "*.txt"))):
        m = re.match(r"\d+-(win32|win64)-(drift|jitter)\.txt$", os.path.basename(path))
        if not m:
            continue
        line = next((l for l in open(path) if l.startswith("soak ")), None)
        fields = dict(FIELD.findall(line)) if line else {"failed": open(path[:-4] + ".err").read().strip()[:80]}
        fields["build"], fields["kind"] = m.group(1), m.group(2)
        found.append(fields)
    return found


def clock(ppm):
    return f"{float(ppm) / 1e4:+.2f} %"


def unit(value, name):
    return "–" if value is None else f"{value} {name}"


def main():
    folder, hours, jitter_hours = sys.argv[1], sys.argv[2], sys.argv[3]
    record = RunRecord(folder)
    found = runs(folder)
    failed = [r for r in found if "failed" in r]
    print("## Drift and jitter over hours")
    print()
    print(f"Written by `make soak` (scripts/soak, tests/reliability/soak/) on {record.recorded('date')[0]}, commit "
          f"{record.commit}{' (with changes)' if record.dirty else ''}, {record.cpu}, load {record.load('load_before')} "
          f"before and {record.load('load_after')} after. Our source stamps 16-bit blocks from a device clock that runs "
          "fast or slow, each block's start moved by seeded uniform jitter (its stop is the next block's start), "
          "into the audio resample filter with `compensate` on, as fast as it goes. *From stamps*: the furthest "
          "the audio produced (counted from the first block's stamp) got from a block's stamp; *from the device*: "
          "from the device's true, unjittered time line. The produced rate in each half second is fitted through "
          "its blocks against the device's own: *rate off the device* (and *swing* in the drift table) is the "
          "furthest it got from it, *rate step* the most it moved from one half second to the next (a held "
          "tone's pitch moving), *rate range* its highest less its lowest over the run. The first second is left out (the resampler's "
          "delay); the first minute, the estimate settling, has columns of its own (*settling*). With `smooth` the "
          "resampler is steered on every block and only corrections made at once are counted.")
    print()
    print(f"### Drift: {hours} h of media, 10 ms blocks, no jitter")
    print()
    print("| build | conversion | clock | from stamps, `smooth` 0 | from stamps, `smooth` 1 | settling, 1 | swing 0 | swing 1 |")
    print("|---|---|---|---:|---:|---:|---:|---:|")
    rows = {}
    for r in found:
        if r["kind"] == "drift" and "failed" not in r:
            rows.setdefault((r["build"], r["in"], r["out"], r["clock_ppm"]), {})[r["smooth"]] = r
    for (build, rin, rout, ppm), by in sorted(rows.items(), key=lambda kv: (kv[0][0], kv[0][1], float(kv[0][3]))):
        cells = [unit(by.get(s, {}).get("worst_from_stamps_ms"), "ms") for s in ("0", "1")]
        swings = [unit(by.get(s, {}).get("worst_swing_ppm"), "ppm") for s in ("0", "1")]
        settling = unit(by.get("1", {}).get("settling_from_stamps_ms"), "ms")
        print(f"| {build} | {rin} → {rout} | {clock(ppm)} | {cells[0]} | {cells[1]} | {settling} | {swings[0]} | {swings[1]} |")
    print()
    print("### Jitter: 48000/2 → 44100/2, a +0.05 % clock")
    print()
    print("| build | media | blocks | jitter | `smooth` | corrections a minute | blocks corrected | rate step | "
          "rate off the device | rate range | from the device | from stamps | settling: rate step | "
          "settling: rate off | settling: from the device |")
    print("|---|---|---|---|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|")
    jitter = [r for r in found if r["kind"] == "jitter" and "failed" not in r]
    for r in sorted(jitter, key=lambda r: (r["build"], float(r["media_s"]), float(r["block_ms"]), float(r["jitter_ms"]), r["smooth"])):
        print(f"| {r['build']} | {float(r['media_s']) / 3600:g} h | {r['block_ms']} ms | ±{r['jitter_ms']} ms | "
              f"{r['smooth']} | {r['corrections_per_min']} | {r['corrected_blocks_pct']} % | "
              f"{unit(r.get('step_ppm'), 'ppm')} | {r['worst_swing_ppm']} ppm | {unit(r.get('rate_swing_ppm'), 'ppm')} | "
              f"{r['worst_from_device_ms']} ms | {r['worst_from_stamps_ms']} ms | {unit(r.get('settling_step_ppm'), 'ppm')} | "
              f"{r['settling_swing_ppm']} ppm | {r['settling_from_device_ms']} ms |")
    print()
    av = []
    for path in sorted(glob.glob(os.path.join(folder, "av-win*.txt"))):
        line = next((l for l in open(path) if l.startswith("av ")), None)
        if line:
            av.append((os.path.basename(path)[3:-4], dict(FIELD.findall(line))))
    if av:
        print("### A real-time recording")
        print()
        print("`mivograph run --clock` for the minutes given (scripts/soak_av): a live test pattern (30 fps, ±2 ms "
              "jitter) through the video buffer filter, and a live 48 kHz tone (10 ms blocks, ±2 ms jitter, its "
              "device clock 0.05 % fast) through the audio resample filter (`compensate=1 smooth=1`, to 32 kHz "
              "mono), into one `avisink` file, stopped as a user stops a recording. From the file (ffprobe, ffmpeg): "
              "the first picture (the first chunk that is not empty) against the first sound (the first sample "
              "that is not silence), the last picture against the audio's end.")
        print()
        print("| build | minutes | pictures | a frame | first picture → last | first sound → audio's end | "
              "A/V offset at the start | at the end |")
        print("|---|---:|---:|---:|---|---|---:|---:|")
        for build, r in av:
            if "failed" in r:
                print(f"| {build} | {r.get('minutes')} | failed (exit {r.get('exit')}) | | | | | |")
                failed.append({"failed": f"av {build}"})
                continue
            print(f"| {build} | {r['minutes']} | {r['pictures']} | {r['frame_ms']} ms | {r['first_picture_s']} → "
                  f"{r['last_picture_s']} s | {r['first_sound_s']} → {r['audio_end_s']} s | {r['start_offset_ms']} ms | "
                  f"{r['end_offset_ms']} ms |")
        print()
    if failed:
        print(f"Runs that did not finish: {len(failed)} ({'; '.join(r['failed'] for r in failed[:3])}).")
        print()
    print("```sh")
    print("make soak                                   # both builds, 10 h drift and 1 h jitter runs, 8 at a time")
    print("HOURS=1 JITTER_HOURS=1 BUILDS=win32 make soak  # a shorter run")
    print("scripts/winerun build/win32/bin/audio_drift_soak.exe --seconds 3600 --jitter-ms 10 --smooth 1")
    print("```")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
