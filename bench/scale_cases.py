#!/usr/bin/env python3
"""Runs the built compiler on the animation-size cases of make_scale_cases.py
and prints, per case, the wall-clock seconds and peak memory (MiB, from
time(1)) of the -anim run, its exit code and its "Failed: " line if any.
Each case must finish within a few seconds and a few hundred MiB, or fail
cleanly; a case over --seconds or --mib is marked "[over target]" and the
script then exits with 1.

usage: scale_cases.py <build-dir> [--seconds S] [--mib M] [case ...]"""
import argparse
import os
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import make_scale_cases  # noqa: E402


def measured(command):
    """(seconds, peak MiB, exit code, stdout) of one run under time(1)."""
    with tempfile.NamedTemporaryFile(mode="r") as report:
        start = time.monotonic()
        run = subprocess.run(["/usr/bin/time", "-o", report.name, "-f", "%M"] + command, capture_output=True,
                             text=True)
        seconds = time.monotonic() - start
        peak_kib = int(report.read().split()[-1])
    return seconds, peak_kib / 1024, run.returncode, run.stdout


def main():
    parser = argparse.ArgumentParser(description="Time and memory of the animation-size cases.")
    parser.add_argument("build")
    parser.add_argument("--seconds", type=float, default=5.0)
    parser.add_argument("--mib", type=float, default=400.0)
    parser.add_argument("cases", nargs="*", default=list(make_scale_cases.CASES))
    args = parser.parse_args()
    compiler = os.path.join(args.build, "zentanimcompiler", "zentanimcompiler64")
    if not os.path.exists("/usr/bin/time"):
        print("skipped: /usr/bin/time is needed")
        return 0
    within = True
    with tempfile.TemporaryDirectory() as folder:
        subprocess.run([sys.executable, os.path.join(HERE, "make_scale_cases.py"), folder] + args.cases, check=True)
        for name in args.cases:
            document = os.path.join(folder, name + ".anim.dae")
            skeleton = os.path.join(folder, name + ".skel")
            subprocess.run([compiler, "-pc", "-skel", os.path.join(folder, name + ".skel.dae"), skeleton], check=True,
                           stdout=subprocess.DEVNULL)
            seconds, mib, code, out = measured([compiler, "-pc", "-anim", document, skeleton,
                                                os.path.join(folder, name + ".anim")])
            failed = [line for line in out.splitlines() if line.startswith("Failed: ")]
            line = "%-11s %7.2f s %8.1f MiB  exit %d  %s" % (name, seconds, mib, code, failed[0] if failed else "")
            if seconds > args.seconds or mib > args.mib or code not in (0, 1):
                line += "  [over target]"
                within = False
            print(line, flush=True)
    return 0 if within else 1


if __name__ == "__main__":
    sys.exit(main())
