#!/usr/bin/env python3
"""Whole-process benchmark on real takes, measured in pairs.

Each comparison runs its two commands interleaved (A B A B ...), takes the CPU
time (user + system) of every child from the kernel, and prints the median of
the per-pair ratios, so that a noisy machine slows both sides of a pair alike;
peak memory is the median of three runs of each under /usr/bin/time. Compared:
  - the real motion-capture take (31 joints x 2752 frames at 120 fps, from
    ../shared/corpus, decompressed here) against `xmllint --noout` on the same
    file, with the default and with -bitpacked; peak memory against xmllint's;
  - the same take with a key inserted between every two (bench/densify.py,
    twice the frames) against the take itself;
  - the small clip fbx_huesitos_matrix.dae, whole process, against a C++
    program that does nothing (bench/do_nothing.cpp, built with the benchmarks);
  - a document of 2000 joints with keys at 0, 0.04 and 2000 s (50001 frames,
    bench/make_long_hold.py): its peak memory against that of the same joints
    with 3 frames plus the size of the stored animation.
Prints "[over target]" and exits with 1 when a median misses its target.

usage: run_whole_process.py <build-dir> [--pairs N] [--clip-pairs N] [--shared DIR]"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))


def run(command):
    """CPU seconds of one child process."""
    process = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(process.pid, 0)
    process.returncode = os.waitstatus_to_exitcode(status)
    if process.returncode != 0:
        raise RuntimeError("failed (%d): %s" % (process.returncode, " ".join(command)))
    return usage.ru_utime + usage.ru_stime


def peak_memory(command):
    """Peak memory (KiB) of one child process. A child forked from this script
    would count the script's own pages until it starts the program, so the
    program is started by the small time(1) program, which reports its peak."""
    with tempfile.NamedTemporaryFile(mode="r") as report:
        subprocess.run(["/usr/bin/time", "-o", report.name, "-f", "%M"] + command, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return int(report.read().split()[-1])


def compare(name, baseline_name, baseline, measured, pairs, time_target=None, memory_target=None):
    """Runs baseline and measured interleaved; prints and returns whether within targets."""
    ratios, memory_ratios, base_times, times, base_peaks, peaks = [], [], [], [], [], []
    for _ in range(pairs):
        base_time = run(baseline)
        time = run(measured)
        ratios.append(time / max(base_time, 1e-6))
        base_times.append(base_time)
        times.append(time)
    for _ in range(3):
        base_peak = peak_memory(baseline)
        peak = peak_memory(measured)
        memory_ratios.append(peak / max(base_peak, 1))
        base_peaks.append(base_peak)
        peaks.append(peak)
    ratio = statistics.median(ratios)
    memory_ratio = statistics.median(memory_ratios)
    line = ("%s vs %s: median CPU ratio %.2f (%d pairs; %.3f s vs %.3f s), peak memory %.1f MiB vs %.1f MiB = %.2fx"
            % (name, baseline_name, ratio, pairs, statistics.median(times), statistics.median(base_times),
               statistics.median(peaks) / 1024, statistics.median(base_peaks) / 1024, memory_ratio))
    within = True
    if time_target is not None and ratio > time_target:
        line += "  [over time target %.1fx]" % time_target
        within = False
    if memory_target is not None and memory_ratio > memory_target:
        line += "  [over memory target %.1fx]" % memory_target
        within = False
    print(line, flush=True)
    return within


def main():
    parser = argparse.ArgumentParser(description="Whole-process benchmark on real takes, measured in pairs.")
    parser.add_argument("build")
    parser.add_argument("--pairs", type=int, default=9)
    parser.add_argument("--clip-pairs", type=int, default=101, help="pairs for the small clip")
    parser.add_argument("--shared", default=os.path.join(HERE, "..", "..", "shared"))
    args = parser.parse_args()
    compiler = os.path.join(args.build, "zentanimcompiler", "zentanimcompiler64")
    do_nothing = os.path.join(args.build, "bench", "do_nothing")
    corpus = os.path.join(args.shared, "corpus")
    if not os.path.isdir(corpus):
        print("skipped: no shared corpus at " + corpus)
        return 0
    if shutil.which("xmllint") is None or shutil.which("xz") is None or not os.path.exists("/usr/bin/time"):
        print("skipped: xmllint, xz and /usr/bin/time are needed")
        return 0

    within = True
    with tempfile.TemporaryDirectory() as folder:
        take = os.path.join(folder, "take.dae")
        with open(take, "wb") as out:
            subprocess.run(["xz", "-dc", os.path.join(corpus, "cmu_01_01_full_matrix.dae.xz")], check=True,
                           stdout=out)
        doubled = os.path.join(folder, "doubled.dae")
        subprocess.run([sys.executable, os.path.join(HERE, "densify.py"), take, doubled], check=True)
        skeleton = os.path.join(folder, "take.skel")
        subprocess.run([compiler, "-pc", "-skel", take, skeleton], check=True, stdout=subprocess.DEVNULL)
        out = os.path.join(folder, "out.anim")
        xmllint = ["xmllint", "--noout", take]
        default = [compiler, "-pc", "-anim", take, skeleton, out]
        packed = [compiler, "-pc", "-bitpacked", "-anim", take, skeleton, out]
        print("real take: %.1f MB" % (os.path.getsize(take) / 1e6), flush=True)
        within &= compare("-pc -anim", "xmllint --noout", xmllint, default, args.pairs, 1.5, 1.2)
        within &= compare("-pc -bitpacked -anim", "xmllint --noout", xmllint, packed, args.pairs, 2.0)
        within &= compare("-pc -anim, twice the frames", "the take itself", default,
                          [compiler, "-pc", "-anim", doubled, skeleton, out], args.pairs, 2.2)

        clip = os.path.join(corpus, "fbx_huesitos_matrix.dae")
        if not os.path.exists(do_nothing):
            print("skipped the small clip: build the benchmarks (-DZENT_BUILD_BENCH=ON) for " + do_nothing)
        else:
            clip_skeleton = os.path.join(folder, "clip.skel")
            subprocess.run([compiler, "-pc", "-skel", clip, clip_skeleton], check=True, stdout=subprocess.DEVNULL)
            # A run takes a few milliseconds, in which a noisy machine's hiccups
            # weigh heavily: many more pairs keep the median steady.
            within &= compare("small clip -pc -anim", "a program doing nothing", [do_nothing],
                              [compiler, "-pc", "-anim", clip, clip_skeleton, out], args.clip_pairs, 2.0)

        long_hold = os.path.join(folder, "long_hold.dae")
        short_hold = os.path.join(folder, "short_hold.dae")
        subprocess.run([sys.executable, os.path.join(HERE, "make_long_hold.py"), long_hold], check=True)
        subprocess.run([sys.executable, os.path.join(HERE, "make_long_hold.py"), short_hold, "--last", "0.08"],
                       check=True)
        hold_skeleton = os.path.join(folder, "hold.skel")
        subprocess.run([compiler, "-pc", "-skel", short_hold, hold_skeleton], check=True, stdout=subprocess.DEVNULL)
        long_peak = statistics.median(
            peak_memory([compiler, "-pc", "-anim", long_hold, hold_skeleton, out]) for _ in range(3))
        stored = os.path.getsize(out)
        short_peak = statistics.median(
            peak_memory([compiler, "-pc", "-anim", short_hold, hold_skeleton, out]) for _ in range(3))
        ratio = long_peak * 1024 / (short_peak * 1024 + stored)
        line = ("2000 joints, 50001 frames: peak memory %.1f MiB vs %.1f MiB with 3 frames + %.1f KiB stored = %.2fx"
                % (long_peak / 1024, short_peak / 1024, stored / 1024, ratio))
        if ratio > 10:
            line += "  [over memory target 10x]"
            within = False
        print(line, flush=True)
    return 0 if within else 1


if __name__ == "__main__":
    sys.exit(main())
