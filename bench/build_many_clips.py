#!/usr/bin/env python3
"""Benchmark of `zentanim build` on a large asset set: 1,000 clips cut from the
real motion-capture take of the shared corpus (31 joints x 2,752 frames at
120 fps), all bound to the take's skeleton.

    bench/build_many_clips.py <build-dir> [--clips 1000] [--jobs N] [--cpus 0,1] [--work DIR] [--take FILE]

Each clip is a window of the take (0.75 to 2.25 s, starting at a different
frame each time), written as its own COLLADA document; every fourth clip is
compiled bit-packed. The rig's skeleton comes from the first clip's document,
as a rig file is a short document of its own. The script measures, each run a fresh process:

- a full build (--force) with one job and with N jobs, and the speed-up;
- a build with nothing changed (the no-op rebuild);
- the peak memory of those builds, against N times the peak of compiling the
  largest clip alone (`zentanim compile`, and zentanimcompiler64 for
  comparison).

With --cpus the builds run under `taskset -c`, and N defaults to the number
of CPUs given. Targets: the speed-up at least 0.8 x N, the no-op rebuild under
1 s, the peak memory at most N x one clip's peak.
"""
import argparse
import lzma
import os
import re
import shutil
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TAKE = os.path.join(ROOT, "..", "shared", "corpus", "cmu_01_01_full_matrix.dae.xz")
FRAMES = 2752

ARRAY = re.compile(r'(<(float_array|Name_array)\b[^>]*\bcount=")(\d+)("[^>]*>)(.*?)(</\2>)', re.S)


def read_take(path):  # the .dae.xz
    with lzma.open(path, "rt", encoding="utf-8") as source:
        return source.read()


class Template:
    """The take split into its fixed text and its per-key arrays, so that a
    window of frames is cut by slicing each array."""

    def __init__(self, text):
        self.parts = []  # strings, or (head, stride, values, tail)
        at = 0
        for match in ARRAY.finditer(text):
            count = int(match.group(3))
            if count % FRAMES != 0:
                continue
            self.parts.append(self.fixed(text[at:match.start()]))
            self.parts.append((match.group(1), count // FRAMES, match.group(5).split(), match.group(4), match.group(6)))
            at = match.end()
        self.parts.append(self.fixed(text[at:]))

    @staticmethod
    def fixed(text):
        # Accessor counts are in keys.
        return text.replace('count="%d"' % FRAMES, 'count="{frames}"')

    def window(self, start, frames):
        out = []
        for part in self.parts:
            if isinstance(part, str):
                out.append(part.replace("{frames}", str(frames)))
                continue
            head, stride, values, open_tail, close = part
            chosen = values[start * stride:(start + frames) * stride]
            out.append("%s%d%s%s%s" % (head, len(chosen), open_tail, " ".join(chosen), close))
        return "".join(out)


def write_assets(work, clips, take):
    template = Template(read_take(take))
    os.makedirs(os.path.join(work, "clips"), exist_ok=True)
    entries = []
    for c in range(clips):
        frames = 90 + (c * 37) % 181          # 90 to 270 frames
        start = (c * 97) % (FRAMES - frames)
        name = "clip_%04d" % c
        with open(os.path.join(work, "clips", name + ".dae"), "w") as out:
            out.write(template.window(start, frames))
        extra = ', "compression": "bitpacked", "tolerance": 0.0005' if c % 4 == 3 else ""
        entries.append('    {"name": "%s", "source": "clips/%s.dae"%s}' % (name, name, extra))
    manifest = ('{\n  "schema": 1,\n  "output_dir": "out",\n  "rigs": [{\n   "name": "cmu",\n'
                '   "skeleton": {"source": "clips/clip_0000.dae"},\n   "clips": [\n%s\n   ]}]\n}\n') % ",\n".join(entries)
    with open(os.path.join(work, "assets.json"), "w") as out:
        out.write(manifest)


def run(command, cpus):
    """Wall seconds and peak memory (MiB) of one command in a fresh process."""
    prefix = ["taskset", "-c", cpus] if cpus else []
    full = prefix + ["/usr/bin/time", "-f", "%M"] + command
    start = time.perf_counter()
    done = subprocess.run(full, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    seconds = time.perf_counter() - start
    if done.returncode != 0:
        sys.exit("failed (%d): %s\n%s" % (done.returncode, " ".join(command), done.stderr))
    peak_kib = int(done.stderr.strip().splitlines()[-1])
    return seconds, peak_kib / 1024.0


def best(command, cpus, repeats):
    runs = [run(command, cpus) for _ in range(repeats)]
    return min(r[0] for r in runs), max(r[1] for r in runs)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("build_dir")
    parser.add_argument("--clips", type=int, default=1000)
    parser.add_argument("--jobs", type=int, default=0, help="N (default: the CPUs of --cpus, else every core)")
    parser.add_argument("--cpus", default="", help="run the builds under taskset -c CPUS")
    parser.add_argument("--work", default="/tmp/zentanim-build-bench")
    parser.add_argument("--repeats", type=int, default=2)
    parser.add_argument("--take", default=TAKE, help="the take (.dae.xz); default ../shared/corpus beside the project")
    args = parser.parse_args()

    zentanim = os.path.join(os.path.abspath(args.build_dir), "zentanim", "zentanim")
    compiler = os.path.join(os.path.abspath(args.build_dir), "zentanimcompiler", "zentanimcompiler64")
    for program in (zentanim, compiler):
        if not os.access(program, os.X_OK):
            sys.exit("no program at " + program)
    if not os.path.exists(args.take):
        sys.exit("no take at " + args.take)
    jobs = args.jobs
    if not jobs:
        jobs = len(args.cpus.split(",")) if args.cpus else os.cpu_count()

    shutil.rmtree(args.work, ignore_errors=True)
    os.makedirs(args.work)
    started = time.perf_counter()
    write_assets(args.work, args.clips, args.take)
    size = sum(os.path.getsize(os.path.join(args.work, "clips", f)) for f in os.listdir(os.path.join(args.work, "clips")))
    print("%d clips written (%.0f MB of COLLADA) in %.1f s" % (args.clips, size / 1e6, time.perf_counter() - started))

    manifest = os.path.join(args.work, "assets.json")
    build = [zentanim, "build", manifest, "--progress", "none"]
    one_job = best(build + ["--force", "-j", "1"], args.cpus, args.repeats)
    many_jobs = best(build + ["--force", "-j", str(jobs)], args.cpus, args.repeats)
    no_op = best(build + ["-j", str(jobs)], args.cpus, max(args.repeats, 3))

    # One clip's peak: the longest window (270 frames) alone.
    largest = max(os.listdir(os.path.join(args.work, "clips")),
                  key=lambda f: os.path.getsize(os.path.join(args.work, "clips", f)))
    clip = os.path.join(args.work, "clips", largest)
    skeleton = os.path.join(args.work, "out", "cmu.skel")
    alone = best([zentanim, "compile", "animation", clip, "-s", skeleton, "-o", os.path.join(args.work, "one.anim")],
                 args.cpus, args.repeats)
    fixed = best([compiler, "-pc", "-anim", clip, skeleton, os.path.join(args.work, "fixed.anim")], args.cpus,
                 args.repeats)

    speedup = one_job[0] / many_jobs[0]
    print("cpus: %s; jobs: %d" % (args.cpus or "all", jobs))
    print("%-36s %10s %12s" % ("", "seconds", "peak MiB"))
    print("%-36s %10.2f %12.1f" % ("build --force -j 1", one_job[0], one_job[1]))
    print("%-36s %10.2f %12.1f" % ("build --force -j %d" % jobs, many_jobs[0], many_jobs[1]))
    print("%-36s %10.3f %12.1f" % ("build (nothing changed)", no_op[0], no_op[1]))
    print("%-36s %10.3f %12.1f" % ("zentanim compile, largest clip", alone[0], alone[1]))
    print("%-36s %10.3f %12.1f" % ("zentanimcompiler64, largest clip", fixed[0], fixed[1]))
    print("speed-up -j %d over -j 1: %.2f (target >= %.2f)" % (jobs, speedup, 0.8 * jobs))
    print("no-op rebuild: %.3f s (target < 1 s)" % no_op[0])
    print("peak memory -j %d: %.1f MiB = %.2f x one clip's %.1f MiB (target <= %d x)" %
          (jobs, many_jobs[1], many_jobs[1] / alone[1], alone[1], jobs))


if __name__ == "__main__":
    main()
