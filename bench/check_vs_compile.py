#!/usr/bin/env python3
"""Whole-process benchmark of zentanimcheck: on the real motion-capture take,
the check of a clip (read the source, evaluate its curves and play the clip at
every key time and the middle of every frame, search for the peaks, compare,
write the JSON and SVG reports) against the `-pc -anim` compile of the same
take. The check evaluates the document at twice the times the compiler samples
it (and reads it as the compiler does): it may take at most 2.5 times the
compile.

Each program runs five times; the best wall time and the best processor time
(user + system, which other work on the machine disturbs less) count.

usage: check_vs_compile.py <build-dir> [<take.dae>]
       (default take: /tmp/cmu_01_01_full_matrix.dae)"""
import os
import resource
import subprocess
import sys
import tempfile
import time

LIMIT = 2.5
RUNS = 5


def run_timed(command):
    """Best wall time and best processor time of RUNS runs of a command."""
    best_wall = best_cpu = None
    for _ in range(RUNS):
        before = resource.getrusage(resource.RUSAGE_CHILDREN)
        start = time.perf_counter()
        result = subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        wall = time.perf_counter() - start
        after = resource.getrusage(resource.RUSAGE_CHILDREN)
        if result.returncode != 0:
            sys.exit("failed: %s\n%s" % (" ".join(command), result.stderr.decode(errors="replace")))
        cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
        best_wall = wall if best_wall is None else min(best_wall, wall)
        best_cpu = cpu if best_cpu is None else min(best_cpu, cpu)
    return best_wall, best_cpu


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    build = sys.argv[1]
    take = sys.argv[2] if len(sys.argv) > 2 else "/tmp/cmu_01_01_full_matrix.dae"
    if not os.path.exists(take):
        sys.exit("no take at %s" % take)
    compiler = os.path.join(build, "zentanimcompiler", "zentanimcompiler64")
    check = os.path.join(build, "zentanimcheck", "zentanimcheck")
    with tempfile.TemporaryDirectory() as folder:
        skeleton = os.path.join(folder, "take.skel")
        animation = os.path.join(folder, "take.anim")
        subprocess.run([compiler, "-pc", "-skel", take, skeleton], check=True, stdout=subprocess.DEVNULL)
        compile_wall, compile_cpu = run_timed([compiler, "-pc", "-anim", take, skeleton, animation])
        check_wall, check_cpu = run_timed([check, "-skel", skeleton, "-anim", animation, "-source", take,
                                           "-json", os.path.join(folder, "report.json"),
                                           "-svg", os.path.join(folder, "report.svg")])
    print("%-34s %9s %9s" % ("", "wall (s)", "cpu (s)"))
    print("%-34s %9.3f %9.3f" % ("compile -pc -anim", compile_wall, compile_cpu))
    print("%-34s %9.3f %9.3f" % ("zentanimcheck -json -svg", check_wall, check_cpu))
    ratio = check_cpu / compile_cpu
    print("check / compile: %.2f (cpu), %.2f (wall); limit %.1f" % (ratio, check_wall / compile_wall, LIMIT))
    if ratio > LIMIT:
        print("FAILED: the check takes more than %.1f times the compile" % LIMIT)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
