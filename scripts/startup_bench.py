#!/usr/bin/env python3
"""Start-up time of nivalo to its first presented frame, and its peak resident memory.

Runs the executable headless for one frame on a program folder (default: build/nivalo) a few
times and prints the best wall time and the largest peak RSS. Goal: at most 1 s and 64 MB.
The program folder is used in place: its tracer.txt and config.xml are rewritten by the runs.

  scripts/startup_bench.py [program-folder] [runs]
"""
import os
import resource
import subprocess
import sys
import time

def main():
    folder = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build/nivalo")
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    exe = os.path.join(folder, "nivalo")
    env = dict(os.environ, NIVALO_DISPLAY="headless", NIVALO_FRAMES="1", NIVALO_AUDIO="null")
    env.pop("NIVALO_SNAPSHOT", None)
    env.pop("NIVALO_INPUT", None)
    times = []
    peak_kb = 0
    for _ in range(runs):
        start = time.monotonic()
        # One frame: the run ends right after the first frame is presented.
        result = subprocess.run([exe], cwd=folder, env=env, stdout=subprocess.DEVNULL)
        times.append(time.monotonic() - start)
        if result.returncode != 0:
            print(f"nivalo exited with {result.returncode}", file=sys.stderr)
            return 1
        peak_kb = max(peak_kb, resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)
    best = min(times)
    peak_mb = peak_kb / 1024
    print(f"program folder: {folder}")
    print(f"start-up to first presented frame and exit: best {best * 1000:.0f} ms of {runs} "
          f"(median {sorted(times)[len(times) // 2] * 1000:.0f} ms); goal 1000 ms: "
          f"{'met' if best <= 1.0 else 'NOT met'}")
    print(f"peak resident memory: {peak_mb:.1f} MB; goal 64 MB: "
          f"{'met' if peak_mb <= 64 else 'NOT met'}")
    return 0

if __name__ == "__main__":
    sys.exit(main())
