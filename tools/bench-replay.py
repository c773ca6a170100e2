#!/usr/bin/env python3
"""Times `panelhost replay` and measures its peak memory: frames a second of
--frames, -o and --video (and --video to an `ffmpeg` that discards the
frames: panelhost's side alone) on 1, 2, 4, 8 and 15 cores (the process held to
them, and as many threads as cores), and the peak resident memory of each output
at 10 minutes, 1 hour and 4 hours of log. Prints one JSON line a run.

The logs are the sample flight (panel/sample-flight.csv, 10 minutes) laid
end to end with its clock moved on, written into a temporary folder with the
outputs, which are removed after each run. The peak memory is read from
/proc as the run goes (VmHWM, the most resident memory the process has had),
panelhost's and ffmpeg's apart. With each core run go the share of the
processor time panelhost spent on its first thread (which plays the log
and draws; the rest encode) and the machine's load: on a machine shared
with other work the cores are not the run's alone.

    tools/bench-replay.py [--panelhost PATH] [--cores 1,2,4,8,15] [--lengths 10,60,240]
                          [--video-speed X] [--core-minutes M] [--skip-cores] [--skip-memory]
"""

import argparse
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SAMPLE = os.path.join(ROOT, "panel", "sample-flight.csv")
PANEL = os.path.join(ROOT, "panel", "panel.cfg")
HEADER_LINES = 3  # the airframe line, the units, the names
TIME_COLUMN = 1  # Lcl Time, hh:mm:ss
SAMPLE_SECONDS = 601  # its rows cover 0 to 600 s


def write_log(path, minutes):
    """The sample flight laid end to end until `minutes` of log."""
    with open(SAMPLE, newline="") as f:
        lines = f.read().split("\r\n")
    header, rows = lines[:HEADER_LINES], [r for r in lines[HEADER_LINES:] if r]
    copies = max(1, round(minutes * 60 / SAMPLE_SECONDS))
    out = list(header)
    for k in range(copies):
        for row in rows:
            cells = row.split(",")
            cell = cells[TIME_COLUMN]
            h, m, s = (int(v) for v in cell.split(":"))
            t = h * 3600 + m * 60 + s + k * SAMPLE_SECONDS
            text = "%02d:%02d:%02d" % (t // 3600, t // 60 % 60, t % 60)
            cells[TIME_COLUMN] = text.rjust(len(cell))
            out.append(",".join(cells))
    with open(path, "w", newline="") as f:
        f.write("\r\n".join(out) + "\r\n")
    return len(out) - HEADER_LINES


def peak_kb(pid):
    try:
        with open("/proc/%d/status" % pid) as f:
            for line in f:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return None


def children(pid):
    try:
        with open("/proc/%d/task/%d/children" % (pid, pid)) as f:
            return [int(c) for c in f.read().split()]
    except OSError:
        return []


def thread_ticks(pid):
    """Processor time of each of the process's threads so far, in clock ticks."""
    ticks = {}
    try:
        for tid in os.listdir("/proc/%d/task" % pid):
            with open("/proc/%d/task/%s/stat" % (pid, tid)) as f:
                fields = f.read().rsplit(")", 1)[1].split()
            ticks[int(tid)] = int(fields[11]) + int(fields[12])  # utime, stime
    except OSError:
        pass
    return ticks


def discarding_ffmpeg(work):
    """A folder with an `ffmpeg` that reads the frames and keeps none: what
    panelhost gives a video when the encoder takes no time."""
    folder = os.path.join(work, "discard")
    os.makedirs(folder, exist_ok=True)
    path = os.path.join(folder, "ffmpeg")
    with open(path, "w") as f:
        f.write("#!/bin/sh\nexec cat >/dev/null\n")
    os.chmod(path, 0o755)
    return folder


def run(args, cores=None, env=None):
    """Wall seconds, panelhost's peak KB, its children's (ffmpeg) peak KB, the
    share of panelhost's processor time on its first thread, stdout."""
    def held():
        if cores is not None:
            os.sched_setaffinity(0, set(sorted(os.sched_getaffinity(0))[:cores]))

    start = time.monotonic()
    p = subprocess.Popen(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, preexec_fn=held, env=env)
    own, child = 0, 0
    ticks = {}
    while p.poll() is None:
        own = max(own, peak_kb(p.pid) or 0)
        for c in children(p.pid):
            child = max(child, peak_kb(c) or 0)
        for tid, t in thread_ticks(p.pid).items():
            ticks[tid] = max(ticks.get(tid, 0), t)
        time.sleep(0.02)
    wall = time.monotonic() - start
    out, err = p.communicate()
    if p.returncode != 0:
        sys.exit("panelhost failed (%d): %s" % (p.returncode, err.decode(errors="replace")))
    caller = ticks.get(p.pid, 0) / max(1, sum(ticks.values()))
    return wall, own, child, caller, json.loads(out.decode().strip().splitlines()[-1])


def replay(panelhost, log, kind, work, extra=()):
    target = os.path.join(work, {"-o": "out.png", "--frames": "frames", "--video": "out.mp4"}[kind])
    return [panelhost, "replay", log, "--panel", PANEL, kind, target, *extra], target


def clean(target):
    if os.path.isdir(target):
        shutil.rmtree(target)
    elif os.path.exists(target):
        os.remove(target)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--panelhost", default=os.path.join(ROOT, "build", "native", "bin", "panelhost"))
    parser.add_argument("--cores", default="1,2,4,8,15")
    parser.add_argument("--lengths", default="10,60,240", help="minutes of log for the memory runs")
    parser.add_argument("--video-speed", type=float, default=8.0,
                        help="--speed of the video memory runs (a video has 18 frames a second of output)")
    parser.add_argument("--core-minutes", type=float, default=10, help="minutes of log for the core runs")
    parser.add_argument("--skip-cores", action="store_true")
    parser.add_argument("--skip-memory", action="store_true")
    o = parser.parse_args()
    signal.signal(signal.SIGTERM, lambda *_: sys.exit("stopped"))  # the folder removed all the same
    have = len(os.sched_getaffinity(0))
    work = tempfile.mkdtemp(prefix="bench-replay-")
    try:
        if not o.skip_cores:
            log = os.path.join(work, "cores.csv")
            write_log(log, o.core_minutes)
            discard = dict(os.environ, PATH=discarding_ffmpeg(work) + os.pathsep + os.environ.get("PATH", ""))
            for kind, extra, env in (("--frames", (), None), ("-o", (), None), ("--video", ("--to", "120"), None),
                                     ("--video", ("--to", "120"), discard)):
                for cores in (int(c) for c in o.cores.split(",")):
                    if cores > have:
                        continue
                    args, target = replay(o.panelhost, log, kind, work, extra)
                    wall, own, child, caller, result = run(args, cores, env)
                    clean(target)
                    name = kind + (" (frames discarded)" if env else "")
                    print(json.dumps({"output": name, "cores": cores, "frames": result["frames"],
                                      "seconds": round(wall, 2),
                                      "frames_per_second": round(result["frames"] / wall, 1),
                                      "caller_share": round(caller, 3), "load": round(os.getloadavg()[0], 1)}),
                          flush=True)
        if not o.skip_memory:
            for minutes in (float(m) for m in o.lengths.split(",")):
                log = os.path.join(work, "memory.csv")
                rows = write_log(log, minutes)
                for kind in ("-o", "--frames", "--video"):
                    extra = ("--speed", str(o.video_speed)) if kind == "--video" else ()
                    args, target = replay(o.panelhost, log, kind, work, extra)
                    wall, own, child, caller, result = run(args)
                    clean(target)
                    line = {"output": kind, "minutes": minutes, "rows": rows, "frames": result["frames"],
                            "seconds": round(wall, 1), "peak_mb": round(own / 1024, 1)}
                    if kind == "--video":
                        line["speed"] = o.video_speed
                        line["ffmpeg_peak_mb"] = round(child / 1024, 1)
                    print(json.dumps(line), flush=True)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
