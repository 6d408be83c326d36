#!/usr/bin/env python3
"""Runs the Linux and the Windows build of the tool chain over the same
documents and compares what they write, byte for byte.

    same_bytes.py --linux BUILD --windows BUILD [--jobs N] [--keep]

BUILD is a CMake build folder (programs in zentanimcompiler/ and so on; the
Windows one holds .exe files, run under Wine). Documents: every .dae, .gltf
and .glb of tests/fixtures and examples, and of ../shared/corpus when it is
there (its .dae.xz unpacked). Each document is compiled on every platform
(pc, bex, kyte, vemba) in every mode: -skel (with -jointnames and the
document's "<name>_userchannels.txt" when it has one, -verbose and -hashlog),
-anim with -stats in the default, -bitpacked and -raw compression,
-selfadditiveanim and -additiveanim; the decompiler prints the skeleton
(-hierarchy) and every animation (the first also with -euler); zentanimcheck
measures the default animation (-json). Compared: every file
written, standard output, standard error and the exit code of every run; in
the texts the programs' own paths are replaced by their names. Both builds
also print digests of their float functions and formatting over a sample of
every float (float_probe).

Exit status: 0 when everything is the same, 1 when something differs, 77
(skipped) when Wine or the Windows build is missing, except under CI=true,
where that is a failure.
"""
import argparse
import concurrent.futures
import lzma
import os
import re
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
PLATFORMS = ["-pc", "-bex", "-kyte", "-vemba"]
ANIM_SETS = [("default", []), ("bitpacked", ["-bitpacked"]), ("raw", ["-raw"])]
PROGRAMS = {"C": ("zentanimcompiler", "zentanimcompiler64"), "D": ("zentanimdecompiler", "zentanimdecompiler"),
            "K": ("zentanimcheck", "zentanimcheck")}
TIMEOUT = 600
SKIP = 77


def skip_or_fail(reason):
    if os.environ.get("CI") == "true":
        print(f"FAILED (under CI): {reason}")
        sys.exit(1)
    print(f"skipped: {reason}")
    sys.exit(SKIP)


def program_paths(build, suffix):
    paths = {}
    for key, (folder, name) in PROGRAMS.items():
        path = os.path.abspath(os.path.join(build, folder, name + suffix))
        if not os.path.isfile(path):
            return None
        paths[key] = path
    probe = os.path.abspath(os.path.join(build, "tests", "float_probe" + suffix))
    paths["P"] = probe if os.path.isfile(probe) else None
    return paths


def documents(work):
    roots = [os.path.join(ROOT, "tests", "fixtures"), os.path.join(ROOT, "examples")]
    shared = os.path.join(ROOT, "..", "shared", "corpus")
    if os.path.isdir(shared):
        roots.append(shared)
    elif os.environ.get("CI") == "true":
        print("FAILED (under CI): ../shared/corpus is missing")
        sys.exit(1)
    found = []
    for root in roots:
        for folder, _, files in os.walk(root):
            for name in sorted(files):
                path = os.path.join(folder, name)
                if name.endswith((".dae", ".gltf", ".glb")):
                    found.append(path)
                elif name.endswith(".dae.xz"):
                    unpacked = os.path.join(work, "inputs", name[:-3])
                    os.makedirs(os.path.dirname(unpacked), exist_ok=True)
                    with lzma.open(path) as source, open(unpacked, "wb") as target:
                        shutil.copyfileobj(source, target)
                    found.append(unpacked)
    # The largest first, so that the long runs start early.
    return sorted(found, key=lambda p: -os.path.getsize(p))


def steps(doc, platform):
    """The runs of one document on one platform: (name, program, arguments)."""
    userchannels = os.path.splitext(doc)[0] + "_userchannels.txt"
    uc = ["-userchannels", userchannels] if os.path.isfile(userchannels) else []
    # -verbose and -hashlog add text and a file; the binary is the same.
    runs = [("skel", "C", [platform, "-skel", doc, "skel.skel", "-jointnames"] + uc +
             ["-verbose", "-hashlog", "skel.hashlog.txt"])]
    anims = []
    for name, options in ANIM_SETS:
        runs.append((f"anim_{name}", "C", [platform, "-anim", doc, "skel.skel", f"anim_{name}.anim", "-stats"] +
                     options))
        anims.append(f"anim_{name}")
    runs.append(("selfadditive", "C", [platform, "-selfadditiveanim", doc, "skel.skel", "selfadditive.anim"]))
    runs.append(("additive", "C", [platform, "-additiveanim", doc, doc, "skel.skel", "additive.anim"]))
    anims += ["selfadditive", "additive"]
    runs.append(("dec_skel", "D", ["-skel", "skel.skel", "-hierarchy"]))
    for anim in anims:
        runs.append((f"dec_{anim}", "D", ["-skel", "skel.skel", "-anim", f"{anim}.anim"]))
    runs.append(("dec_anim_default_euler", "D", ["-skel", "skel.skel", "-anim", "anim_default.anim", "-euler"]))
    runs.append(("check", "K", ["-skel", "skel.skel", "-anim", "anim_default.anim", "-source", doc,
                                "-json", "check.json"]))
    return runs


def run_job(side, programs, launcher, environment, folder, doc, platform):
    os.makedirs(folder, exist_ok=True)
    # Both sides name the document by the same relative path: the job
    # folders lie at the same depth.
    relative = os.path.relpath(doc, folder)
    retries = 0
    for name, key, arguments in steps(relative, platform):
        command = launcher + [programs[key]] + arguments
        for attempt in range(3):
            try:
                done = subprocess.run(command, cwd=folder, env=environment, stdin=subprocess.DEVNULL,
                                      capture_output=True, timeout=TIMEOUT)
                out, err, code = done.stdout, done.stderr, done.returncode
            except subprocess.TimeoutExpired:
                out, err, code = b"", b"timed out", -1
            # Every failing run of the tools says why. Wine, loaded, now and
            # then fails to start a program at all and leaves nothing: such
            # a run is made again.
            if code == 0 or out or err or not launcher:
                break
            retries += 1
        for suffix, data in ((".stdout", out), (".stderr", err), (".rc", str(code).encode())):
            with open(os.path.join(folder, name + suffix), "wb") as f:
                f.write(data)
    return retries


PROGRAM_TOKEN = re.compile(rb"[^\s'\"]*(zentanimcompiler64|zentanimdecompiler|zentanimcheck)(\.exe)?\b")


def normalized(name, data):
    if name.endswith((".stdout", ".stderr")):
        return PROGRAM_TOKEN.sub(rb"<\1>", data)
    return data


def compare(work, job):
    differences = []
    sides = [os.path.join(work, side, job) for side in ("linux", "windows")]
    names = sorted(set(os.listdir(sides[0])) | set(os.listdir(sides[1])))
    for name in names:
        contents = []
        for folder in sides:
            path = os.path.join(folder, name)
            contents.append(normalized(name, open(path, "rb").read()) if os.path.isfile(path) else None)
        if contents[0] != contents[1]:
            if contents[0] is None or contents[1] is None:
                differences.append(f"{job}/{name}: only on {'windows' if contents[0] is None else 'linux'}")
            else:
                a, b = contents
                first = next((i for i, (x, y) in enumerate(zip(a, b)) if x != y), min(len(a), len(b)))
                differences.append(f"{job}/{name}: {len(a)} and {len(b)} bytes, first difference at byte {first}: "
                                   f"{a[first:first + 60]!r} / {b[first:first + 60]!r}")
    return differences


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--linux", required=True)
    parser.add_argument("--windows", required=True)
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 2)
    parser.add_argument("--keep", action="store_true", help="keep the work folder")
    options = parser.parse_args()

    wine = shutil.which("wine64") or shutil.which("wine")
    if not wine:
        skip_or_fail("no Wine (Debian package wine64)")
    linux = program_paths(options.linux, "")
    windows = program_paths(options.windows, ".exe")
    if not linux:
        skip_or_fail(f"no Linux programs in {options.linux}")
    if not windows:
        skip_or_fail(f"no Windows programs in {options.windows} (scripts/build-windows.sh builds them)")

    environment = dict(os.environ)
    environment["WINEDEBUG"] = "-all"
    environment["WINEPREFIX"] = os.path.join(os.path.abspath(options.windows), "wine-prefix")
    # One Wine server for every run, gone a few seconds after the last one.
    subprocess.run(["wineserver", "-p5"], env=environment, check=False)

    work = tempfile.mkdtemp(prefix="zent-same-bytes-")
    docs = documents(work)
    jobs = []
    for index, doc in enumerate(docs):
        for platform in PLATFORMS:
            jobs.append((f"{index:03d}-{os.path.basename(doc)}/{platform[1:]}", doc, platform))
    print(f"{len(docs)} documents x {len(PLATFORMS)} platforms, {len(steps('d', '-pc'))} runs each, "
          f"{options.jobs} at a time")
    with concurrent.futures.ThreadPoolExecutor(max_workers=options.jobs) as pool:
        futures = []
        for job, doc, platform in jobs:
            futures.append(pool.submit(run_job, "linux", linux, [], environment,
                                       os.path.join(work, "linux", job), doc, platform))
            futures.append(pool.submit(run_job, "windows", windows, [wine], environment,
                                       os.path.join(work, "windows", job), doc, platform))
        retries = sum(future.result() for future in futures)
    if retries:
        print(f"{retries} Windows runs that Wine did not start were made again")

    differences = []
    for job, _, _ in jobs:
        differences += compare(work, job)

    # The float functions and formatting over a sample of every float.
    if linux["P"] and windows["P"]:
        linux_digests = subprocess.run([linux["P"]], capture_output=True, check=True).stdout
        windows_digests = subprocess.run([wine, windows["P"]], env=environment, capture_output=True,
                                         check=True).stdout
        if linux_digests != windows_digests:
            differences.append("float_probe digests:\n" + linux_digests.decode() + "/\n" + windows_digests.decode())
        else:
            print("float functions, formatting and number reading: the same digests")
    else:
        differences.append("float_probe was not built")

    cases = len(jobs) * len(steps("d", "-pc"))
    for line in differences[:40]:
        print(line)
    if len(differences) > 40:
        print(f"... and {len(differences) - 40} more")
    print(f"{cases} runs on each system, {len(differences)} differences")
    if differences or options.keep:
        print(f"work folder kept: {work}")
    else:
        shutil.rmtree(work)
    return 1 if differences else 0


if __name__ == "__main__":
    sys.exit(main())
