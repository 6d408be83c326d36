#!/usr/bin/env python3
"""Size and opening time of the check's preview page (-html) on the real
motion-capture take (31 joints, 2752 frames at 120 fps, 23 s) and on its first
10 seconds: the page of a 10-second take must stay under 4 MB and every page
must open (parse, decode its data, first drawing) in under a second in headless
Chromium.

The opening time is what the page itself measures from the start of its
navigation to its first drawing (performance.now(), written into the page as
data-load-milliseconds); each page opens five times in a fresh browser and the
median counts.

usage: preview_load.py <build-dir> [<take.dae>]
       (default take: ../shared/corpus/cmu_01_01_full_matrix.dae.xz beside the
       project, unpacked into a temporary folder)"""
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile

RUNS = 5
OPEN_LIMIT_MS = 1000.0
TEN_SECOND_LIMIT_BYTES = 4 * 1024 * 1024


def cut(document, seconds):
    """The document with every animation source cut to its keys up to
    `seconds` (the take's curves all share one time grid)."""
    def cut_animation(match):
        animation = match.group(0)
        times = re.search(r'<float_array[^>]*-input-array"[^>]*>([^<]*)<', animation)
        if not times:
            return animation
        keep = sum(1 for t in times.group(1).split() if float(t) <= seconds)

        def cut_source(source):
            text = source.group(0)
            stride = re.search(r'stride="(\d+)"', text)
            stride = int(stride.group(1)) if stride else 1
            array = re.search(r'(<(float|Name)_array[^>]*count=")(\d+)("[^>]*>)([^<]*)(<)', text)
            if not array:
                return text
            values = array.group(5).split()[:keep * stride]
            text = text.replace(array.group(0), array.group(1) + str(len(values)) + array.group(4) +
                                " ".join(values) + array.group(6))
            return re.sub(r'(<accessor[^>]*count=")\d+', lambda m: m.group(1) + str(keep), text)
        return re.sub(r"<source.*?</source>", cut_source, animation, flags=re.S)
    return re.sub(r"<animation id=[^>]*>\s*<source.*?</animation>", cut_animation, document, flags=re.S)


def open_milliseconds(chromium, page, folder):
    """Median opening time of the page over RUNS fresh browsers."""
    times = []
    for run in range(RUNS):
        command = [chromium, "--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
                   "--disable-component-update", "--disable-sync", "--user-data-dir=%s/profile%d" % (folder, run),
                   "--dump-dom", "file://" + os.path.abspath(page)]
        if os.geteuid() == 0:
            command.insert(1, "--no-sandbox")
        dom = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, check=True).stdout
        found = re.search(rb'data-load-milliseconds="([0-9.]+)"', dom)
        if not found:
            sys.exit("the page did not start: %s" % page)
        times.append(float(found.group(1)))
    return statistics.median(times)


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    build = sys.argv[1]
    chromium = shutil.which("chromium")
    if not chromium:
        sys.exit("chromium is not installed")
    compiler = os.path.join(build, "zentanimcompiler", "zentanimcompiler64")
    check = os.path.join(build, "zentanimcheck", "zentanimcheck")
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    with tempfile.TemporaryDirectory() as folder:
        if len(sys.argv) > 2:
            take = sys.argv[2]
        else:
            packed = os.path.join(root, "..", "shared", "corpus", "cmu_01_01_full_matrix.dae.xz")
            if not os.path.exists(packed):
                sys.exit("no take at %s" % packed)
            take = os.path.join(folder, "take.dae")
            with open(take, "wb") as out:
                subprocess.run(["xz", "-dc", packed], stdout=out, check=True)
        short = os.path.join(folder, "take_10s.dae")
        with open(take, encoding="utf-8") as full, open(short, "w", encoding="utf-8") as out:
            out.write(cut(full.read(), 10.0))
        failed = False
        print("%-20s %8s %12s %14s" % ("", "frames", "page (MB)", "opens in (ms)"))
        for name, source in (("take (23 s)", take), ("first 10 s", short)):
            skeleton = os.path.join(folder, "take.skel")
            animation = os.path.join(folder, "take.anim")
            page = os.path.join(folder, "take.html")
            subprocess.run([compiler, "-pc", "-skel", source, skeleton], check=True, stdout=subprocess.DEVNULL)
            subprocess.run([compiler, "-pc", "-anim", source, skeleton, animation], check=True,
                           stdout=subprocess.DEVNULL)
            report = subprocess.run([check, "-skel", skeleton, "-anim", animation, "-source", source,
                                     "-html", page], check=True, stdout=subprocess.PIPE).stdout.decode()
            frames = re.search(r"(\d+) frames", report).group(1)
            size = os.path.getsize(page)
            milliseconds = open_milliseconds(chromium, page, folder)
            print("%-20s %8s %12.2f %14.0f" % (name, frames, size / 1e6, milliseconds))
            if milliseconds > OPEN_LIMIT_MS:
                print("FAILED: %s opens in more than %.0f ms" % (name, OPEN_LIMIT_MS))
                failed = True
            if source == short and size > TEN_SECOND_LIMIT_BYTES:
                print("FAILED: the 10-second page takes more than %d bytes" % TEN_SECOND_LIMIT_BYTES)
                failed = True
        return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
