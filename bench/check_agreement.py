#!/usr/bin/env python3
"""Compares zentanimcheck's worst errors with an evaluation written here
from scratch (Python standard library only): the documents are read and
their curves evaluated by this script's own COLLADA and glTF readers, the
compiled clip by this script's own player of the keys that
zentanimdecompiler prints, on a grid of its own (every key time and
SUB_STEPS times per frame, then a fine scan around the worst time).

usage: check_agreement.py <build-dir> [<corpus-dir>] [<examples-dir>]

Prints one line per case: the check's and this script's largest
object-space error, at the source's keys and overall, the largest
user-channel error, and their relative difference.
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
import xml.etree.ElementTree as ET

SUB_STEPS = 8
SCAN_STEPS = 64

# ---------------------------------------------------------------- 4x4 matrices, by columns


def mat_mul(a, b):
    r = [0.0] * 16
    for c in range(4):
        for row in range(4):
            r[c * 4 + row] = sum(a[k * 4 + row] * b[c * 4 + k] for k in range(4))
    return r


IDENTITY = [1.0, 0, 0, 0, 0, 1.0, 0, 0, 0, 0, 1.0, 0, 0, 0, 0, 1.0]


def translation_matrix(x, y, z):
    m = list(IDENTITY)
    m[12], m[13], m[14] = x, y, z
    return m


def scale_matrix(x, y, z):
    m = list(IDENTITY)
    m[0], m[5], m[10] = x, y, z
    return m


def axis_angle_matrix(x, y, z, degrees):
    n = math.sqrt(x * x + y * y + z * z)
    if n == 0:
        return list(IDENTITY)
    x, y, z = x / n, y / n, z / n
    a = math.radians(degrees)
    c, s, t = math.cos(a), math.sin(a), 1 - math.cos(a)
    rows = [[t * x * x + c, t * x * y - s * z, t * x * z + s * y],
            [t * x * y + s * z, t * y * y + c, t * y * z - s * x],
            [t * x * z - s * y, t * y * z + s * x, t * z * z + c]]
    m = list(IDENTITY)
    for col in range(3):
        for row in range(3):
            m[col * 4 + row] = rows[row][col]
    return m


def quaternion_matrix(q):
    x, y, z, w = q
    n = math.sqrt(x * x + y * y + z * z + w * w)
    if n == 0:
        return list(IDENTITY)
    x, y, z, w = x / n, y / n, z / n, w / n
    rows = [[1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)],
            [2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w)],
            [2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)]]
    m = list(IDENTITY)
    for col in range(3):
        for row in range(3):
            m[col * 4 + row] = rows[row][col]
    return m


def trs_matrix(t, q, s):
    return mat_mul(mat_mul(translation_matrix(*t), quaternion_matrix(q)), scale_matrix(*s))


def decompose(m):
    """Translation, rotation (of the axes made orthonormal, first axis kept) and axis lengths."""
    t = (m[12], m[13], m[14])
    cols = [m[0:3], m[4:7], m[8:11]]
    s = tuple(math.sqrt(sum(v * v for v in c)) for c in cols)

    def norm(v):
        n = math.sqrt(sum(a * a for a in v))
        return [a / n for a in v] if n > 0 else list(v)

    def cross(a, b):
        return [a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]]

    x = norm(cols[0])
    z = norm(cross(x, cols[1]))
    y = norm(cross(z, x))
    r = [[x[0], y[0], z[0]], [x[1], y[1], z[1]], [x[2], y[2], z[2]]]
    tr = r[0][0] + r[1][1] + r[2][2]
    if tr > 0:
        w = math.sqrt(1 + tr) / 2
        q = ((r[2][1] - r[1][2]) / (4 * w), (r[0][2] - r[2][0]) / (4 * w), (r[1][0] - r[0][1]) / (4 * w), w)
    else:
        i = max(range(3), key=lambda k: r[k][k])
        j, k = (i + 1) % 3, (i + 2) % 3
        sq = math.sqrt(max(0.0, 1 + r[i][i] - r[j][j] - r[k][k])) * 2
        qv = [0.0, 0.0, 0.0]
        qv[i] = sq / 4
        qv[j] = (r[j][i] + r[i][j]) / sq
        qv[k] = (r[k][i] + r[i][k]) / sq
        w = (r[k][j] - r[j][k]) / sq
        q = (qv[0], qv[1], qv[2], w)
    return t, q, s


def hamilton(a, b):
    ax, ay, az, aw = a
    bx, by, bz, bw = b
    return (aw * bx + ax * bw + ay * bz - az * by, aw * by - ax * bz + ay * bw + az * bx,
            aw * bz + ax * by - ay * bx + az * bw, aw * bw - ax * bx - ay * by - az * bz)


def shell_error(e, c, shell):
    worst = 0.0
    for axis in range(3):
        d = 0.0
        for r in range(3):
            pa = e[12 + r] + shell * e[axis * 4 + r]
            pb = c[12 + r] + shell * c[axis * 4 + r]
            d += (pa - pb) ** 2
        worst = max(worst, math.sqrt(d))
    return worst


# ---------------------------------------------------------------- curves


class Curve:
    """keys: times; values; per key interpolation; 2D control points (t, v) or None."""

    def __init__(self, times, values, interpolations, in_tangents=None, out_tangents=None):
        self.t, self.v, self.i = times, values, interpolations
        self.tin, self.tout = in_tangents, out_tangents

    def __call__(self, t):
        T, V = self.t, self.v
        if t <= T[0]:
            return V[0]
        if t >= T[-1]:
            return V[-1]
        lo, hi = 0, len(T) - 1
        while hi - lo > 1:
            mid = (lo + hi) // 2
            if T[mid] <= t:
                lo = mid
            else:
                hi = mid
        k = lo
        kind = self.i[k]
        if kind == "STEP":
            return V[k]
        if kind == "BEZIER" and self.tout is not None:
            p1, p2 = self.tout[k], self.tin[k + 1]

            def bez(a, b, c, d, s):
                u = 1 - s
                return u * u * u * a + 3 * u * u * s * b + 3 * u * s * s * c + s * s * s * d

            lo_s, hi_s = 0.0, 1.0
            for _ in range(60):
                mid = (lo_s + hi_s) / 2
                if bez(T[k], p1[0], p2[0], T[k + 1], mid) < t:
                    lo_s = mid
                else:
                    hi_s = mid
            return bez(V[k], p1[1], p2[1], V[k + 1], (lo_s + hi_s) / 2)
        u = (t - T[k]) / (T[k + 1] - T[k])
        return V[k] + (V[k + 1] - V[k]) * u


def slerp(a, b, u):
    d = sum(x * y for x, y in zip(a, b))
    if d < 0:
        b, d = [-x for x in b], -d
    if d > 0.9999995:
        r = [x + (y - x) * u for x, y in zip(a, b)]
    else:
        th = math.acos(min(1.0, d))
        wa, wb = math.sin((1 - u) * th) / math.sin(th), math.sin(u * th) / math.sin(th)
        r = [x * wa + y * wb for x, y in zip(a, b)]
    n = math.sqrt(sum(x * x for x in r))
    return [x / n for x in r]


# ---------------------------------------------------------------- COLLADA


def strip(tag):
    return tag.split("}")[-1]


class Collada:
    def __init__(self, path):
        root = ET.parse(path).getroot()
        for e in root.iter():
            e.tag = strip(e.tag)
        self.ids = {e.get("id"): e for e in root.iter() if e.get("id")}
        scene_url = root.find("scene/instance_visual_scene").get("url")[1:]
        self.scene = self.ids[scene_url]
        # transforms: element -> [kind, values(list)], animated slots: (element, index) -> curve
        self.transforms = {}
        self.slots = {}
        self.nodes = []  # (element, parent element)
        self.children = {}

        def walk(node, parent):
            self.nodes.append(node)
            self.children[node] = []
            for child in node:
                if child.tag in ("matrix", "translate", "rotate", "scale"):
                    self.transforms[child] = [float(x) for x in child.text.split()]
            for child in node:
                if child.tag == "node":
                    self.children[node].append(child)
                    walk(child, node)
                elif child.tag == "instance_node":
                    target = self.ids[child.get("url")[1:]]
                    self.children[node].append(target)
                    walk(target, node)

        self.top = [n for n in self.scene if n.tag == "node"]
        for n in self.top:
            walk(n, None)
        self.read_animations(root)
        self.read_morphs(root)

    def source_floats(self, source_id):
        src = self.ids[source_id]
        arr = src.find("float_array")
        values = [float(x) for x in arr.text.split()] if arr is not None and arr.text else []
        acc = src.find("technique_common/accessor")
        stride = int(acc.get("stride", "1")) if acc is not None else 1
        return values, stride

    def read_animations(self, root):
        lib = root.find("library_animations")
        if lib is None:
            return
        for channel in lib.iter("channel"):
            target = channel.get("target")
            sampler = self.ids[channel.get("source")[1:]]
            inputs = {i.get("semantic"): i.get("source")[1:] for i in sampler.findall("input")}
            times, _ = self.source_floats(inputs["INPUT"])
            out, stride = self.source_floats(inputs["OUTPUT"])
            keys = len(times)
            if "INTERPOLATION" in inputs:
                interps = self.ids[inputs["INTERPOLATION"]].find("Name_array").text.split()
            else:
                interps = ["LINEAR"] * keys
            tin = tout = None
            tstride = 0
            if "IN_TANGENT" in inputs:
                tin, tstride = self.source_floats(inputs["IN_TANGENT"])
                tout, _ = self.source_floats(inputs["OUT_TANGENT"])
            m = re.match(r"^([^/(.]+)((?:/[^/(.]+)*)(?:\.(\w+)|\((\d+)\)(?:\((\d+)\))?)?$", target)
            if not m:
                continue
            element = self.ids.get(m.group(1))
            for sid in [s for s in m.group(2).split("/") if s]:
                element = next((e for e in element.iter() if e.get("sid") == sid), None) if element is not None else None
            if element is None:
                continue
            member, i1, i2 = m.group(3), m.group(4), m.group(5)
            if element.tag in ("translate", "scale", "rotate", "matrix"):
                count = len(self.transforms[element])
                if member is not None:
                    indices = [{"X": 0, "Y": 1, "Z": 2, "ANGLE": 3}[member]]
                elif i1 is not None:
                    indices = [int(i1) * 4 + int(i2)] if i2 is not None else [int(i1)]
                else:
                    indices = list(range(count))
            elif element.tag == "source":  # morph weights
                indices = [int(i1)] if i1 is not None else list(range(len(self.source_floats(element.get("id"))[0])))
            else:
                continue
            for c, index in enumerate(indices):
                if (element, index) in self.slots:
                    continue  # the first channel on a value is used
                values = [out[k * stride + c] for k in range(keys)]
                ti = to = None
                if tin is not None:
                    if tstride == 2 * stride:
                        ti = [(tin[k * tstride + 2 * c], tin[k * tstride + 2 * c + 1]) for k in range(keys)]
                        to = [(tout[k * tstride + 2 * c], tout[k * tstride + 2 * c + 1]) for k in range(keys)]
                    else:
                        ti, to = [], []
                        for k in range(keys):
                            a = times[k - 1] if k > 0 else times[k]
                            b = times[k + 1] if k + 1 < keys else times[k]
                            ti.append(((a + 2 * times[k]) / 3, values[k] - tin[k * tstride + c]))
                            to.append(((2 * times[k] + b) / 3, values[k] + tout[k * tstride + c]))
                self.slots[(element, index)] = Curve(times, values, interps, ti, to)

    def read_morphs(self, root):
        self.weights = {}  # "controller.geometry" -> (source element, index)
        lib = root.find("library_controllers")
        if lib is None:
            return
        for controller in lib.findall("controller"):
            morph = controller.find("morph")
            if morph is None:
                continue
            inputs = {i.get("semantic"): i.get("source")[1:] for i in morph.findall("targets/input")}
            targets = self.ids[inputs["MORPH_TARGET"]].find("IDREF_array").text.split()
            weight_source = self.ids[inputs["MORPH_WEIGHT"]]
            cname = controller.get("name") or controller.get("id")
            for index, gid in enumerate(targets):
                g = self.ids.get(gid)
                if g is None:
                    continue
                gname = g.get("name") or g.get("id")
                self.weights[cname + "." + gname] = (weight_source, index)

    def name(self, node):
        return node.get("name") or node.get("id")

    def joints(self):
        """Joint selection: JOINT nodes and the plain nodes between joints, in pre-order."""
        selected = []

        def visit(node, below_joint):
            is_joint = node.get("type") == "JOINT"
            own = []
            for child in self.children[node]:
                own += visit(child, below_joint or is_joint)
            if is_joint or (below_joint and own):
                return [node] + own
            return own

        for n in self.top:
            selected += visit(n, False)
        return selected

    def local(self, node, t):
        m = list(IDENTITY)
        for child in node:
            if child not in self.transforms:
                continue
            v = list(self.transforms[child])
            for index in range(len(v)):
                curve = self.slots.get((child, index))
                if curve is not None:
                    v[index] = curve(t)
            if child.tag == "matrix":
                f = [v[(i % 4) * 4 + i // 4] for i in range(16)]  # rows -> columns
            elif child.tag == "translate":
                f = translation_matrix(*v)
            elif child.tag == "scale":
                f = scale_matrix(*v)
            else:
                f = axis_angle_matrix(*v)
            m = mat_mul(m, f)
        return m

    def weight_curve(self, name):
        if name not in self.weights:
            return None
        return self.slots.get(self.weights[name])


# ---------------------------------------------------------------- glTF


class Gltf:
    def __init__(self, path):
        data = open(path, "rb").read()
        if data[:4] == b"glTF":
            length = struct.unpack_from("<I", data, 12)[0]
            self.doc = json.loads(data[20:20 + length])
            rest = 20 + length
            self.bin = data[rest + 8:rest + 8 + struct.unpack_from("<I", data, rest)[0]] if rest < len(data) else b""
        else:
            self.doc = json.loads(data)
            self.bin = b""
        self.folder = os.path.dirname(path)
        d = self.doc
        self.parent = {}
        for i, n in enumerate(d["nodes"]):
            for c in n.get("children", []):
                self.parent[c] = i
        scene = d["scenes"][d.get("scene", 0)]
        self.top = scene["nodes"]
        self.node_curves = {}  # node -> {"translation": f, ...}
        self.weights = {}  # "mesh.target" -> curve
        animations = d.get("animations", [])
        # One motion split by node (no two animations on one value) plays
        # together; otherwise the first animation is the clip.
        targets = [{(c["target"].get("node"), c["target"]["path"]) for c in a["channels"]} for a in animations]
        split = all(not (targets[i] & targets[j]) for i in range(len(targets)) for j in range(i))
        for a in (animations if split else animations[:1]):
            self.read_animation(a)

    def buffer(self, index):
        b = self.doc["buffers"][index]
        uri = b.get("uri")
        if uri is None:
            return self.bin
        if uri.startswith("data:"):
            return base64.b64decode(uri.split(",", 1)[1])
        from urllib.parse import unquote
        return open(os.path.join(self.folder, unquote(uri)), "rb").read()

    def accessor(self, index):
        a = self.doc["accessors"][index]
        width = {"SCALAR": 1, "VEC3": 3, "VEC4": 4}[a["type"]]
        assert a["componentType"] == 5126, "FLOAT accessors only"
        view = self.doc["bufferViews"][a["bufferView"]]
        data = self.buffer(view["buffer"])
        offset = view.get("byteOffset", 0) + a.get("byteOffset", 0)
        stride = view.get("byteStride", 4 * width)
        return [list(struct.unpack_from("<%df" % width, data, offset + k * stride)) for k in range(a["count"])]

    def read_animation(self, animation):
        taken = set(self.node_curves_taken) if hasattr(self, "node_curves_taken") else set()
        self.node_curves_taken = taken
        for ch in animation["channels"]:
            node, path = ch["target"]["node"], ch["target"]["path"]
            if (node, path) in taken:
                continue
            taken.add((node, path))
            s = animation["samplers"][ch["sampler"]]
            times = [x[0] for x in self.accessor(s["input"])]
            out = self.accessor(s["output"])
            kind = s.get("interpolation", "LINEAR")
            if path == "weights":
                mesh = self.doc["meshes"][self.doc["nodes"][node]["mesh"]]
                names = mesh.get("extras", {}).get("targetNames") or [str(i) for i in range(len(mesh["primitives"][0]["targets"]))]
                flat = [x[0] for x in out]
                n = len(names)
                for i, tname in enumerate(names):
                    if kind == "CUBICSPLINE":
                        vals = [[flat[(k * 3 + j) * n + i] for j in range(3)] for k in range(len(times))]
                    else:
                        vals = [flat[k * n + i] for k in range(len(times))]
                    self.weights[mesh.get("name", "mesh%d" % self.doc["nodes"][node]["mesh"]) + "." + tname] = (times, vals, kind, False)
                continue
            if kind == "CUBICSPLINE":
                vals = [[out[k * 3 + j] for j in range(3)] for k in range(len(times))]
            else:
                vals = out
            self.node_curves.setdefault(node, {})[path] = (times, vals, kind, path == "rotation")

    @staticmethod
    def evaluate(curve, t):
        times, vals, kind, rotation = curve
        cubic = kind == "CUBICSPLINE"

        def value(k):
            return vals[k][1] if cubic else vals[k]

        if t <= times[0]:
            return value(0)
        if t >= times[-1]:
            return value(len(times) - 1)
        k = max(i for i in range(len(times) - 1) if times[i] <= t)
        if kind == "STEP":
            return value(k)
        dt = times[k + 1] - times[k]
        u = (t - times[k]) / dt
        if cubic:
            p0, m0, p1, m1 = vals[k][1], vals[k][2], vals[k + 1][1], vals[k + 1][0]
            u2, u3 = u * u, u * u * u
            h00, h10, h01, h11 = 2 * u3 - 3 * u2 + 1, u3 - 2 * u2 + u, -2 * u3 + 3 * u2, u3 - u2
            if not isinstance(p0, list):
                return h00 * p0 + h10 * dt * m0 + h01 * p1 + h11 * dt * m1
            r = [h00 * a + h10 * dt * b + h01 * c + h11 * dt * d for a, b, c, d in zip(p0, m0, p1, m1)]
            if rotation:
                n = math.sqrt(sum(x * x for x in r))
                r = [x / n for x in r]
            return r
        a, b = value(k), value(k + 1)
        if rotation:
            return slerp(a, b, u)
        if not isinstance(a, list):
            return a + (b - a) * u
        return [x + (y - x) * u for x, y in zip(a, b)]

    def name(self, node):
        return self.doc["nodes"][node].get("name")

    def joints(self):
        joint_set = set()
        for skin in self.doc.get("skins", []):
            joint_set.update(skin["joints"])
        selected = []

        def visit(node, below):
            is_joint = node in joint_set
            own = []
            for c in self.doc["nodes"][node].get("children", []):
                own += visit(c, below or is_joint)
            if is_joint or (below and own):
                return [node] + own
            return own

        for n in self.top:
            selected += visit(n, False)
        return selected

    def local(self, node, t):
        n = self.doc["nodes"][node]
        if "matrix" in n:
            return list(n["matrix"])
        curves = self.node_curves.get(node, {})
        tr = list(n.get("translation", [0, 0, 0]))
        ro = list(n.get("rotation", [0, 0, 0, 1]))
        sc = list(n.get("scale", [1, 1, 1]))
        if "translation" in curves:
            tr = self.evaluate(curves["translation"], t)
        if "rotation" in curves:
            ro = self.evaluate(curves["rotation"], t)
        if "scale" in curves:
            sc = self.evaluate(curves["scale"], t)
        return trs_matrix(tr, ro, sc)

    def key_times(self, node):
        return [t for c in self.node_curves.get(node, {}).values() for t in c[0]]

    def weight_curve(self, name):
        c = self.weights.get(name)
        return (lambda t: self.evaluate(c, t)) if c else None


def load_document(path):
    with open(path, "rb") as f:
        head = f.read(64).lstrip()
    return Gltf(path) if head.startswith(b"glTF") or head.startswith(b"{") else Collada(path)


class Source:
    """A document bound to a skeleton's joints (by name) and user channels."""

    def __init__(self, path, joint_names, channel_names):
        self.doc = load_document(path)
        by_name = {self.doc.name(n): n for n in self.doc.joints()}
        self.nodes = [by_name.get(name) for name in joint_names]
        self.channels = [self.doc.weight_curve(name) for name in channel_names]
        times = set()
        for n in self.nodes:
            if n is None:
                continue
            if isinstance(self.doc, Collada):
                for child in n:
                    for (e, i), c in self.doc.slots.items():
                        if e is child:
                            times.update(c.t)
            else:
                times.update(self.doc.key_times(n))
        for name, c in zip(channel_names, self.channels):
            if c is None:
                continue
            if isinstance(self.doc, Collada):
                times.update(self.doc.weight_curve(name).t)
            else:
                times.update(self.doc.weights[name][0])
        self.keys = sorted(times)
        self.has_steps = False
        if isinstance(self.doc, Collada):
            self.has_steps = any("STEP" in c.i for c in self.doc.slots.values())
        else:
            self.has_steps = any(c[2] == "STEP" for n in self.doc.node_curves.values() for c in n.values()) or any(
                c[2] == "STEP" for c in self.doc.weights.values())
        self.first = self.keys[0] if self.keys else 0.0
        self.last = self.keys[-1] if self.keys else 0.0

    def locals(self, t):
        return [self.doc.local(n, t) if n is not None else None for n in self.nodes]

    def users(self, t):
        return [c(t) if c is not None else None for c in self.channels]


# ---------------------------------------------------------------- the compiled clip, from the decompiler's dump


def parse_dump(text):
    skeleton = {"parents": [], "bind": [], "channels": 0}
    clip = {"joints": {}, "channels": {}}
    part = None
    current = None
    for line in text.splitlines():
        s = line.strip()
        if line.startswith("ZentAnimAnim:"):
            part = "anim"
        if part != "anim":
            if s.startswith("Parent:"):
                skeleton["parents"].append(int(s.split()[1]))
                skeleton["bind"].append({})
            elif s.startswith(("Quat:", "Trans:", "Scale:")) and skeleton["bind"]:
                skeleton["bind"][-1][s.split(":")[0]] = [float(x) for x in s.split(":")[1].split(",")]
            elif s.startswith("Channel["):
                skeleton["channels"] += 1
            continue
        if s.startswith("Sample Frequency:"):
            clip["period"] = 1.0 / float(s.split(":")[1])
        elif s.startswith("Number of Frames:"):
            clip["frames"] = int(s.split(":")[1])
        m = re.match(r"(Joint|Channel)\[(\d+)\]:$", s)
        if m:
            current = (m.group(1), int(m.group(2)))
            continue
        # A held key (the one before a jump) is printed with "(Stepped)".
        m = re.match(r"(Quat|Trans|Scale|Value):\s*(.*?)\s*:\s*(\S+)(?:\s*\(Stepped\))?$", s)
        if m and current:
            values = [float(x) for x in m.group(2).split(",")]
            table = clip["joints"].setdefault(current[1], {}) if current[0] == "Joint" else clip["channels"].setdefault(current[1], {})
            table.setdefault(m.group(1), []).append((float(m.group(3)), values))
    return skeleton, clip


def play(keys, t, period, rotation):
    if not keys:
        return None
    keys = sorted(keys, key=lambda k: k[0])
    if len(keys) == 1 or t <= keys[0][0]:
        return keys[0][1]
    if t >= keys[-1][0]:
        return keys[-1][1]
    a = max(i for i in range(len(keys)) if keys[i][0] <= t)
    (ta, va), (tb, vb) = keys[a], keys[a + 1]
    if abs(tb - ta) < period / 100:  # a held key: its value until the next key's time
        return va
    u = (t - ta) / (tb - ta)
    if rotation:
        d = sum(x * y for x, y in zip(va, vb))
        if d < 0:
            va, d = [-x for x in va], -d
        if d < 0.999:
            th = math.acos(d)
            wa, wb = math.sin((1 - u) * th) / math.sin(th), math.sin(u * th) / math.sin(th)
        else:
            wa, wb = 1 - u, u
        return [x * wa + y * wb for x, y in zip(va, vb)]
    return [x + (y - x) * u for x, y in zip(va, vb)]


# ---------------------------------------------------------------- one comparison


def measure(skeleton, clip, source, kind, shell, base=None):
    joints = len(skeleton["parents"])
    period = clip["period"]
    bind = [(b["Trans"], b["Quat"], b["Scale"]) for b in skeleton["bind"]]
    bind_m = [trs_matrix(*b) for b in bind]
    first_locals = source.locals(source.first) if kind == "self" else None
    first_users = source.users(source.first) if kind == "self" else None

    def at(u, t=None):
        if t is None:
            t = source.first + u
        src = source.locals(t)
        users = source.users(t)
        if kind == "additive":
            bt = base.last if u >= base.last - base.first else base.first + u
            blocal = [m if m is not None else bind_m[j] for j, m in enumerate(base.locals(bt))]
            busers = [v if v is not None else 0.0 for v in base.users(bt)]
        elif kind == "self":
            blocal = [m if m is not None else bind_m[j] for j, m in enumerate(first_locals)]
            busers = [v if v is not None else 0.0 for v in first_users]
        expected = []
        for j in range(joints):
            if src[j] is not None:
                expected.append(src[j])
            else:
                expected.append(blocal[j] if kind == "additive" else bind_m[j])
        compiled = []
        for j in range(joints):
            tracks = clip["joints"].get(j, {})
            q = play(tracks.get("Quat"), u, period, True)
            tr = play(tracks.get("Trans"), u, period, False)
            sc = play(tracks.get("Scale"), u, period, False)
            if kind == "absolute":
                compiled.append(trs_matrix(tr or bind[j][0], q or bind[j][1], sc or bind[j][2]))
            else:
                bt_, bq, bs = decompose(blocal[j])
                q2 = hamilton(bq, q) if q else bq
                t2 = [a + b for a, b in zip(bt_, tr)] if tr else bt_
                s2 = [a * b for a, b in zip(bs, sc)] if sc else bs
                compiled.append(trs_matrix(t2, q2, s2))
        em, cm = [None] * joints, [None] * joints
        for j in range(joints):
            p = skeleton["parents"][j]
            em[j] = expected[j] if p < 0 else mat_mul(em[p], expected[j])
            cm[j] = compiled[j] if p < 0 else mat_mul(cm[p], compiled[j])
        obj = max((shell_error(em[j], cm[j], shell) for j in range(joints)), default=0.0)
        user = 0.0
        for c in range(skeleton["channels"]):
            v = play(clip["channels"].get(c, {}).get("Value"), u, period, False)
            value = v[0] if v else 0.0
            if kind != "absolute":
                value += busers[c]
            e = users[c] if users[c] is not None else (busers[c] if kind == "additive" else 0.0)
            user = max(user, abs(e - value))
        return obj, user

    end = max((clip["frames"] - 1) * period, source.last - source.first)
    # Key times are evaluated at the key itself, or, in a document with STEP
    # curves, a thousandth of a frame after it: both are past the jump there,
    # whatever the rounding of the key times.
    after = period * 1e-3 if source.has_steps else 0.0
    grid = {round(k + after - source.first, 9): k + after for k in source.keys}
    key_clip_times = sorted(grid)
    for f in range(clip["frames"]):
        for s in range(SUB_STEPS):
            u = (f + s / SUB_STEPS) * period
            if u > end + 1e-9:
                continue
            # On a jump a frame that is a key time but for rounding would land
            # on either side of it: the key's own time stands for it.
            if after and any(abs(u - k) < 2 * after for k in key_clip_times[max(0, bisect.bisect_left(key_clip_times, u) - 1):bisect.bisect_left(key_clip_times, u) + 1]):
                continue
            grid.setdefault(round(u, 9), None)
    times = sorted(grid)
    results = [(u, grid[u] is not None) + at(u, grid[u]) for u in times]
    worst_obj = max(results, key=lambda r: r[2])
    worst_user = max(results, key=lambda r: r[3])
    at_keys = max([r[2] for r in results if r[1]], default=0.0)
    # A fine scan around the worst times.
    for worst, index in ((worst_obj, 2), (worst_user, 3)):
        k = times.index(worst[0])
        lo, hi = times[max(0, k - 1)], times[min(len(times) - 1, k + 1)]
        for i in range(SCAN_STEPS + 1):
            u = lo + (hi - lo) * i / SCAN_STEPS
            r = (u, False) + at(u)
            if r[2] > worst_obj[2]:
                worst_obj = r
            if r[3] > worst_user[3]:
                worst_user = r
    return {"object": worst_obj[2], "object_time": worst_obj[0], "at_keys": at_keys, "user": worst_user[3]}


# ---------------------------------------------------------------- cases


def run(cmd):
    r = subprocess.run(cmd, capture_output=True, text=True)
    return r


def joint_names_of(document):
    doc = load_document(document)
    return [doc.name(n) for n in doc.joints()]


def case(build, name, skel_doc, anim_doc, kind="absolute", base_doc=None, options=(), channels=(), shell=1.0):
    compiler = os.path.join(build, "zentanimcompiler", "zentanimcompiler64")
    decompiler = os.path.join(build, "zentanimdecompiler", "zentanimdecompiler")
    check = os.path.join(build, "zentanimcheck", "zentanimcheck")
    with tempfile.TemporaryDirectory() as tmp:
        skel, anim, js = os.path.join(tmp, "a.skel"), os.path.join(tmp, "a.anim"), os.path.join(tmp, "a.json")
        cmd = [compiler, "-pc", "-skel", skel_doc, skel]
        if channels:
            uc = os.path.join(tmp, "channels.txt")
            open(uc, "w").write("\n".join(channels) + "\n")
            cmd += ["-userchannels", uc]
        assert run(cmd).returncode == 0
        mode = {"absolute": ["-anim", anim_doc], "self": ["-selfadditiveanim", anim_doc],
                "additive": ["-additiveanim", base_doc, anim_doc]}[kind]
        r = run([compiler, "-pc"] + list(options) + mode + [skel, anim])
        assert r.returncode == 0, r.stdout + r.stderr
        extra = {"absolute": [], "self": ["-selfadditive"], "additive": ["-base", base_doc]}[kind]
        r = run([check, "-skel", skel, "-anim", anim, "-source", anim_doc, "-json", js, "-shell", str(shell)] + extra)
        if r.returncode != 0:
            print("%-44s check refused: %s" % (name, r.stdout.strip().splitlines()[-1]))
            return
        report = json.load(open(js))
        dump = run([decompiler, "-skel", skel, "-anim", anim]).stdout
    skeleton, clip = parse_dump(dump)
    names = joint_names_of(skel_doc)
    assert len(names) == len(skeleton["parents"]), (len(names), len(skeleton["parents"]))
    source = Source(anim_doc, names, list(channels))
    base = Source(base_doc, names, list(channels)) if base_doc else None
    mine = measure(skeleton, clip, source, kind, shell, base)
    theirs = report["clip"]

    # Below 1e-5 both are rounding (the dump prints six decimals).
    def rel(a, b):
        return abs(a - b) / max(abs(b), 1e-12) * 100 if max(abs(a), abs(b)) > 1e-5 else 0.0

    print("%-44s object %10.6g vs %10.6g (%5.2f%%)  at keys %10.6g vs %10.6g  user %9.6g vs %9.6g" % (
        name, theirs["max_object_error"], mine["object"], rel(theirs["max_object_error"], mine["object"]),
        theirs["max_object_error_at_keys"]["max"], mine["at_keys"], theirs["max_user_channel_error"], mine["user"]))


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        sys.exit(2)
    build = sys.argv[1]
    here = os.path.dirname(os.path.abspath(__file__))
    corpus = sys.argv[2] if len(sys.argv) > 2 else os.path.join(here, "..", "..", "shared", "corpus")
    examples = sys.argv[3] if len(sys.argv) > 3 else os.path.join(here, "..", "examples")
    fixtures = os.path.join(here, "..", "tests", "fixtures", "check")
    c = lambda f: os.path.join(corpus, f)
    print("%-44s %s" % ("case", "the check's worst vs this script's"))
    m, d, g = c("fbx_huesitos_matrix.dae"), c("fbx_huesitos_decomposed.dae"), c("fbx_huesitos.glb")
    case(build, "huesitos matrix, default", m, m)
    case(build, "huesitos matrix, -bitpacked -tolerance 0.01", m, m, options=["-bitpacked", "-tolerance", "0.01"])
    case(build, "huesitos matrix, self-additive", m, m, "self")
    case(build, "huesitos decomposed, default", d, d)
    case(build, "huesitos decomposed, self-additive", d, d, "self")
    case(build, "huesitos decomposed on matrix twin, additive", m, d, "additive", base_doc=m)
    case(build, "huesitos glb, default", g, g)
    case(build, "huesitos glb, self-additive", g, g, "self")
    case(build, "huesitos glb on itself, additive", g, g, "additive", base_doc=g)
    case(build, "bk_huesitos BEZIER glb (CUBICSPLINE)", c("bk_huesitos_BEZIER.glb"), c("bk_huesitos_BEZIER.glb"))
    case(build, "bk_huesitos CONSTANT glb (STEP)", c("bk_huesitos_CONSTANT.glb"), c("bk_huesitos_CONSTANT.glb"))
    r = c("morph_rig_matrix_weights_handmade.dae")
    case(build, "morph rig dae with weights", r, r, channels=["Face-morph.Smile", "Face-morph.Blink", "Face-morph.JawOpen"])
    case(build, "morph rig dae, self-additive", r, r, "self", channels=["Face-morph.Smile", "Face-morph.Blink", "Face-morph.JawOpen"])
    g2 = c("morph_rig.glb")
    case(build, "morph rig glb with weights", g2, g2, channels=["FaceMesh.Smile", "FaceMesh.Blink", "FaceMesh.JawOpen"])
    case(build, "RiggedFigure split glb", c("RiggedFigure_split.glb"), c("RiggedFigure_split.glb"))
    case(build, "walk (humanoid skeleton), default", os.path.join(examples, "humanoid.dae"), os.path.join(examples, "walk.dae"),
         channels=["FaceMorph.Smile", "FaceMorph.Blink"])
    case(build, "walk, shell 2", os.path.join(examples, "humanoid.dae"), os.path.join(examples, "walk.dae"), shell=2.0)
    case(build, "shifted grid (keys 1/24, 25/24, 50/24 s)", os.path.join(fixtures, "shifted_grid.dae"),
         os.path.join(fixtures, "shifted_grid.dae"), options=["-raw", "-disableoptimization"])
    take = os.path.join(tempfile.gettempdir(), "cmu_01_01_full_matrix.dae")
    if os.path.exists(c("cmu_01_01_full_matrix.dae.xz")):
        if not os.path.exists(take):
            subprocess.run("xz -dc '%s' > '%s'" % (c("cmu_01_01_full_matrix.dae.xz"), take), shell=True, check=True)
        global SUB_STEPS
        SUB_STEPS = 2  # 2,752 frames: this script is slow
        case(build, "CMU take, default", take, take)


if __name__ == "__main__":
    main()
