#!/usr/bin/env python3
"""Compiles the documents of bench/make_cost_cases.py and prints, for every
case and mode, the wall seconds, the peak memory (MiB) and the exit code:
first "-pc -skel <case>.dae <case>.skel", then "-pc -anim <case>.dae
<case>.skel <case>.anim" (--platform picks another platform flag). A run
that passes --timeout seconds is stopped and shown as "timeout"; one that goes
over a target (--seconds, --mib) is marked "[over target]" and the script
then exits with 1.

usage: cost_cases.py <compiler> [--cases NAME ...] [--timeout S] [--keep DIR]"""
import argparse
import os
import signal
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import make_cost_cases  # noqa: E402


def measure(command, timeout):
    """(seconds, peak MiB, exit code or None on timeout) of one run, through time(1)."""
    with tempfile.NamedTemporaryFile(mode="r") as report:
        start = time.monotonic()
        # A session of its own, so that a timeout stops the compiler and not only time(1).
        process = subprocess.Popen(["/usr/bin/time", "-o", report.name, "-f", "%M"] + command,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
        try:
            process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            os.killpg(process.pid, signal.SIGKILL)
            process.wait()
            return time.monotonic() - start, None, None
        seconds = time.monotonic() - start
        lines = report.read().split()
        return seconds, int(lines[-1]) / 1024.0, process.returncode


def main():
    parser = argparse.ArgumentParser(description="Time and peak memory of the compiler on the cost cases.")
    parser.add_argument("compiler")
    parser.add_argument("--cases", nargs="*", choices=sorted(make_cost_cases.CASES),
                        default=sorted(make_cost_cases.CASES))
    parser.add_argument("--platform", default="-pc")
    parser.add_argument("--timeout", type=float, default=300.0)
    parser.add_argument("--seconds", type=float, default=5.0, help="target wall seconds per run")
    parser.add_argument("--mib", type=float, default=400.0, help="target peak MiB per run")
    parser.add_argument("--keep", help="folder for the documents and outputs (default: a temporary one)")
    args = parser.parse_args()

    with tempfile.TemporaryDirectory() as scratch:
        folder = args.keep or scratch
        os.makedirs(folder, exist_ok=True)
        missed = False
        print("%-18s %-6s %9s %9s %5s" % ("case", "mode", "seconds", "peak MiB", "exit"))
        for name in args.cases:
            dae = os.path.join(folder, name + ".dae")
            with open(dae, "w", encoding="utf-8") as f:
                f.write(make_cost_cases.CASES[name]())
            skel = os.path.join(folder, name + ".skel")
            anim = os.path.join(folder, name + ".anim")
            for mode, command in (("-skel", [args.compiler, args.platform, "-skel", dae, skel]),
                                  ("-anim", [args.compiler, args.platform, "-anim", dae, skel, anim])):
                seconds, mib, code = measure(command, args.timeout)
                over = code is None or seconds > args.seconds or mib > args.mib
                missed = missed or over
                print("%-18s %-6s %9.2f %9s %5s%s" % (name, mode, seconds, "-" if mib is None else "%.0f" % mib,
                                                       "timeout" if code is None else code,
                                                       "  [over target]" if over else ""), flush=True)
                if code != 0:
                    break  # -anim needs the skeleton of -skel
        return 1 if missed else 0


if __name__ == "__main__":
    sys.exit(main())
