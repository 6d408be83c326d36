#!/usr/bin/env python3
"""glTF against COLLADA on the same take: converts a matrix-sampled COLLADA
file (default: the real motion-capture take) to .glb with dae_to_glb.py,
then runs the compiler on both in interleaved pairs and compares the medians
of each run's processor time (user + system, the figure that a busy machine
disturbs least) and of its wall time.

Rows: -skel (loading the document is nearly all of it: the .glb must cost at
most half as much as the .dae); -anim with -raw -disableoptimization and
-anim with the default settings, shown for information: after loading, both
inputs go through the same sampling (one matrix decomposition per joint and
frame), key reduction and encoding, which no input format can shorten.

usage: gltf_vs_collada.py <build-dir> [<take.dae>] [--pairs N]"""
import os
import resource
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT_TAKE = "/tmp/cmu_01_01_full_matrix.dae"
LIMIT = 0.5


def run(command):
    """(processor seconds, wall seconds) of one child run."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.perf_counter()
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL)
    wall = time.perf_counter() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    return (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime), wall


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    pairs = 9
    if "--pairs" in sys.argv:
        pairs = int(sys.argv[sys.argv.index("--pairs") + 1])
        args.remove(str(pairs))
    if not args:
        sys.exit(__doc__)
    compiler = os.path.join(args[0], "zentanimcompiler", "zentanimcompiler64")
    take = args[1] if len(args) > 1 else DEFAULT_TAKE
    failed = False
    with tempfile.TemporaryDirectory() as work:
        glb = os.path.join(work, "take.glb")
        subprocess.run([sys.executable, os.path.join(HERE, "dae_to_glb.py"), take, glb], check=True)
        skel = os.path.join(work, "take.skel")
        subprocess.run([compiler, "-pc", "-skel", take, skel], check=True, stdout=subprocess.DEVNULL)
        print("%s: %.1f MB; %s: %.1f MB; %d interleaved pairs" %
              (os.path.basename(take), os.path.getsize(take) / 1e6, "take.glb", os.path.getsize(glb) / 1e6, pairs))
        rows = [
            ("-skel", lambda doc: ["-pc", "-skel", doc, os.path.join(work, "out.skel")], True),
            ("-anim -raw -disableoptimization",
             lambda doc: ["-pc", "-raw", "-disableoptimization", "-anim", doc, skel, os.path.join(work, "out.anim")], False),
            ("-anim (defaults)", lambda doc: ["-pc", "-anim", doc, skel, os.path.join(work, "out.anim")], False),
        ]
        print("%-34s %9s %9s %7s %9s %9s %7s" % ("mode", "dae cpu", "glb cpu", "ratio", "dae wall", "glb wall", "ratio"))
        for name, command, gated in rows:
            dae, gltf = [], []
            for _ in range(pairs):
                dae.append(run([compiler] + command(take)))
                gltf.append(run([compiler] + command(glb)))
            dae_cpu, glb_cpu = statistics.median(d[0] for d in dae), statistics.median(g[0] for g in gltf)
            dae_wall, glb_wall = statistics.median(d[1] for d in dae), statistics.median(g[1] for g in gltf)
            ratio = glb_cpu / dae_cpu
            verdict = ""
            if gated:
                verdict = "ok" if ratio <= LIMIT else "ABOVE %.2f" % LIMIT
                failed = failed or ratio > LIMIT
            print("%-34s %8.3fs %8.3fs %7.2f %8.3fs %8.3fs %7.2f %s" %
                  (name, dae_cpu, glb_cpu, ratio, dae_wall, glb_wall, glb_wall / dae_wall, verdict))
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
