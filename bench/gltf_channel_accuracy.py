#!/usr/bin/env python3
"""How closely a compiled clip follows the glTF document it came from, channel
by channel, at the keys and between them.

    bench/gltf_channel_accuracy.py <build-dir> <document.glb|.gltf> [-- compiler options]

Compiles the document's skeleton and clip with the build's zentanimcompiler64,
prints the clip with zentanimdecompiler and plays its keys as the runtime does
(held keys keep their value, rotations along the shorter arc, the rest
linearly). Independently of the tool library, it evaluates every channel of
the document as glTF 2.0 defines its sampler (STEP, LINEAR
with spherical rotations, CUBICSPLINE with tangents scaled by the segment's
duration) and reports the largest difference at the key times and at 1/4,
1/2, 3/4 and just before the end of every segment between them: quaternion
components (q and -q alike), degrees, translation and scale components. Only
the standard library is used; the document's default clip is checked (every
animation of the document is evaluated, so a document whose default is its
first animation of several is not a fit).
"""
import base64
import bisect
import json
import math
import os
import re
import struct
import subprocess
import sys
import tempfile

COMPONENT = {5126: ("f", 4), 5120: ("b", 1), 5121: ("B", 1), 5122: ("h", 2), 5123: ("H", 2), 5125: ("I", 4)}
WIDTH = {"SCALAR": 1, "VEC2": 2, "VEC3": 3, "VEC4": 4, "MAT4": 16}
NORMALIZED = {"b": 127.0, "B": 255.0, "h": 32767.0, "H": 65535.0}


class Document:
    def __init__(self, path):
        data = open(path, "rb").read()
        self.buffers = []
        if data[:4] == b"glTF":
            length = struct.unpack_from("<I", data, 12)[0]
            self.json = json.loads(data[20:20 + length])
            offset = 20 + length
            if offset + 8 <= len(data):
                self.buffers.append(data[offset + 8:offset + 8 + struct.unpack_from("<I", data, offset)[0]])
        else:
            self.json = json.loads(data)
        for i, buffer in enumerate(self.json.get("buffers", [])):
            uri = buffer.get("uri")
            if uri is None:
                continue
            blob = (base64.b64decode(uri.split(",", 1)[1]) if uri.startswith("data:")
                    else open(os.path.join(os.path.dirname(path), uri.replace("%20", " ")), "rb").read())
            if i < len(self.buffers):
                self.buffers[i] = blob
            else:
                self.buffers.append(blob)

    def accessor(self, index):
        a = self.json["accessors"][index]
        width = WIDTH[a["type"]]
        code, size = COMPONENT[a["componentType"]]
        values = [0.0] * (a["count"] * width)
        if "bufferView" in a:
            view = self.json["bufferViews"][a["bufferView"]]
            blob = self.buffers[view.get("buffer", 0)]
            stride = view.get("byteStride", width * size)
            base = view.get("byteOffset", 0) + a.get("byteOffset", 0)
            for e in range(a["count"]):
                for c in range(width):
                    values[e * width + c] = struct.unpack_from("<" + code, blob, base + e * stride + c * size)[0]
        sparse = a.get("sparse")
        if sparse:
            iv = self.json["bufferViews"][sparse["indices"]["bufferView"]]
            icode, isize = COMPONENT[sparse["indices"]["componentType"]]
            vv = self.json["bufferViews"][sparse["values"]["bufferView"]]
            for s in range(sparse["count"]):
                target = struct.unpack_from("<" + icode, self.buffers[iv.get("buffer", 0)],
                                            iv.get("byteOffset", 0) + sparse["indices"].get("byteOffset", 0) + s * isize)[0]
                for c in range(width):
                    values[target * width + c] = struct.unpack_from(
                        "<" + code, self.buffers[vv.get("buffer", 0)],
                        vv.get("byteOffset", 0) + sparse["values"].get("byteOffset", 0) + (s * width + c) * size)[0]
        if a.get("normalized") and code in NORMALIZED:
            values = [max(v / NORMALIZED[code], -1.0) for v in values]
        return [values[e * width:(e + 1) * width] for e in range(a["count"])]


def normalize(q):
    n = math.sqrt(sum(c * c for c in q))
    return [c / n for c in q] if n > 0 else q


def slerp(a, b, u):
    """Spherical interpolation along the shorter arc, as glTF 2.0 defines it."""
    d = sum(x * y for x, y in zip(a, b))
    if d < 0:
        b, d = [-x for x in b], -d
    if d > 0.9999995:
        return normalize([x + (y - x) * u for x, y in zip(a, b)])
    theta = math.acos(min(1.0, d))
    wa, wb = math.sin((1 - u) * theta) / math.sin(theta), math.sin(u * theta) / math.sin(theta)
    return [wa * x + wb * y for x, y in zip(a, b)]


def runtime_rotation(a, b, u):
    """The runtime's interpolation (zentanim/sampler.h): spherical, or with the
    weights 1 - u and u when the keys are nearly equal, not renormalised."""
    d = sum(x * y for x, y in zip(a, b))
    if d < 0:
        a, d = [-x for x in a], -d
    if d >= 0.999:
        return [x * (1 - u) + y * u for x, y in zip(a, b)]
    theta = math.acos(d)
    wa, wb = math.sin((1 - u) * theta) / math.sin(theta), math.sin(u * theta) / math.sin(theta)
    return [wa * x + wb * y for x, y in zip(a, b)]


class Channel:
    """One glTF sampler on one node path, evaluated as glTF 2.0 defines it."""

    def __init__(self, document, sampler, path):
        self.times = [t[0] for t in document.accessor(sampler["input"])]
        out = document.accessor(sampler["output"])
        self.kind = sampler.get("interpolation", "LINEAR")
        self.rotation = path == "rotation"
        if self.kind == "CUBICSPLINE":
            self.inT, self.values, self.outT = out[0::3], out[1::3], out[2::3]
        else:
            self.values = out

    def at(self, t):
        times, values = self.times, self.values
        if t <= times[0]:
            return list(values[0])
        if t >= times[-1]:
            return list(values[-1])
        k = min(bisect.bisect_right(times, t) - 1, len(times) - 2)
        t0, t1 = times[k], times[k + 1]
        u = (t - t0) / (t1 - t0)
        if self.kind == "STEP":
            return list(values[k])
        if self.kind == "LINEAR":
            if self.rotation:
                return slerp(values[k], values[k + 1], u)
            return [a + (b - a) * u for a, b in zip(values[k], values[k + 1])]
        d = t1 - t0
        u2, u3 = u * u, u * u * u
        v = [(2 * u3 - 3 * u2 + 1) * p0 + (u3 - 2 * u2 + u) * d * m0 + (-2 * u3 + 3 * u2) * p1 + (u3 - u2) * d * m1
             for p0, m0, p1, m1 in zip(values[k], self.outT[k], values[k + 1], self.inT[k + 1])]
        return normalize(v) if self.rotation else v


class Track:
    """The decoded keys of one compiled channel, played as the runtime does."""

    def __init__(self):
        self.keys = []  # (time, value, held)
        self.times = None

    def at(self, t, rotation):
        keys = self.keys
        # Key times are printed with six decimals: a key within 1e-5 s is at t.
        t += 1e-5
        if t <= keys[0][0]:
            return keys[0][1]
        if self.times is None:
            self.times = [k[0] for k in keys]
        last = bisect.bisect_right(self.times, t) - 1
        t -= 1e-5
        if last == len(keys) - 1:
            return keys[-1][1]
        a, b = keys[last], keys[last + 1]
        if a[2] or b[0] == a[0]:
            return a[1]
        u = (t - a[0]) / (b[0] - a[0])
        if rotation:
            return runtime_rotation(a[1], b[1], u)
        return [x + (y - x) * u for x, y in zip(a[1], b[1])]


def run(command):
    done = subprocess.run(command, capture_output=True, text=True)
    if done.returncode != 0:
        sys.exit("failed: %s\n%s%s" % (" ".join(command), done.stdout, done.stderr))
    return done.stdout


def compiled_tracks(build, document_path, options, folder):
    compiler = os.path.join(build, "zentanimcompiler", "zentanimcompiler64")
    decompiler = os.path.join(build, "zentanimdecompiler", "zentanimdecompiler")
    skel, anim, hashes = (os.path.join(folder, n) for n in ("s.skel", "a.anim", "hashes.txt"))
    run([compiler, "-pc", "-skel", document_path, skel, "-hashlog", hashes])
    run([compiler, "-pc", "-anim", document_path, skel, anim] + options)
    names = {}
    for line in open(hashes):
        h, name = line.rstrip("\n").split(" , ", 1)
        names[int(h, 16)] = name
    dump = run([decompiler, "-skel", skel, "-anim", anim])
    joints, bind = [], []
    for m in re.finditer(r"Joint\[(\d+)\]\n   Name:   0x([0-9a-f]+)\n   Parent: .*\n   Quat: (.*)\n   Trans: (.*)\n"
                         r"   Scale: (.*)\n", dump):
        joints.append(names[int(m.group(2), 16)])
        bind.append({p: [float(x) for x in m.group(g).split(",")] for p, g in (("rotation", 3), ("translation", 4),
                                                                                 ("scale", 5))})
    tracks = {}
    keyframes = dump[dump.index(" KeyFrames:"):]
    current = None
    kinds = {"Quat": "rotation", "Trans": "translation", "Scale": "scale"}
    for line in keyframes.splitlines():
        m = re.match(r"  Joint\[(\d+)\]:", line)
        if m:
            current = int(m.group(1))
            continue
        m = re.match(r"   (Quat|Trans|Scale):\s*(.*) : (\S+) ?(\(Stepped\))?", line)
        if m and current is not None:
            key = (current, kinds[m.group(1)])
            tracks.setdefault(key, Track()).keys.append(
                (float(m.group(3)), [float(x) for x in m.group(2).split(",")], m.group(4) is not None))
    return joints, bind, tracks, dump


def difference(a, b, rotation):
    if rotation:
        d = max(abs(x - y) for x, y in zip(a, b))
        s = max(abs(x + y) for x, y in zip(a, b))
        dot = min(1.0, abs(sum(x * y for x, y in zip(normalize(a), normalize(b)))))
        return min(d, s), math.degrees(2 * math.acos(dot))
    return max(abs(x - y) for x, y in zip(a, b)), 0.0


def main():
    args = sys.argv[1:]
    options = []
    if "--" in args:
        options = args[args.index("--") + 1:]
        args = args[:args.index("--")]
    build, path = args[0], args[1]
    document = Document(path)
    with tempfile.TemporaryDirectory() as folder:
        joints, bind, tracks, _ = compiled_tracks(build, path, options, folder)
    nodes = document.json["nodes"]
    index_of = {}
    for i, node in enumerate(nodes):
        index_of.setdefault(node.get("name", "node%d" % i), i)
    animations = document.json.get("animations", [])
    channels = []
    for animation in animations:
        for channel in animation["channels"]:
            target = channel["target"]
            if target.get("path") in ("translation", "rotation", "scale") and "node" in target:
                channels.append((target["node"], target["path"],
                                 Channel(document, animation["samplers"][channel["sampler"]], target["path"])))
    first = min(c.times[0] for _, _, c in channels)
    worst = {"keys": [0.0, 0.0, 0.0], "between": [0.0, 0.0, 0.0]}  # rotation, degrees, vector
    where = {(what, slot): "-" for what in ("keys", "between") for slot in (0, 2)}
    taken = set()
    for node, kind, channel in channels:
        if (node, kind) in taken:
            continue
        taken.add((node, kind))
        name = nodes[node].get("name", "node%d" % node)
        if name not in joints:
            continue
        j = joints.index(name)
        track = tracks.get((j, kind))
        rotation = kind == "rotation"

        def compiled(t):
            if track is None:
                return bind[j][kind]
            return track.at(t - first, rotation)

        samples = [("keys", t) for t in channel.times]
        for t0, t1 in zip(channel.times, channel.times[1:]):
            if t1 - t0 > 1e-6:
                samples += [("between", t0 + (t1 - t0) * u) for u in (0.25, 0.5, 0.75)]
                samples.append(("between", t1 - min(1e-4, (t1 - t0) * 0.01)))
        for what, t in samples:
            expected = channel.at(t)
            got = compiled(t)[:len(expected)]
            error, degrees = difference(expected, got, rotation)
            slot = 0 if rotation else 2
            if error > worst[what][slot]:
                worst[what][slot] = error
                where[(what, slot)] = "%s %s at %.4f s" % (name, kind, t)
            worst[what][1] = max(worst[what][1], degrees)
    for what in ("keys", "between"):
        r, d, v = worst[what]
        print("%-8s rotation %.2e (%.4f deg, %s)  translation/scale %.2e (%s)" %
              (what, r, d, where[(what, 0)], v, where[(what, 2)]))


if __name__ == "__main__":
    main()
