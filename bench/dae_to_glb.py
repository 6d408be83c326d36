#!/usr/bin/env python3
"""Converts a matrix-sampled COLLADA scene (every joint animated by a
<matrix> channel, as exporters write when sampling) into a binary glTF file
with the same node tree, names, key times and poses: each matrix is split
into translation, rotation (quaternion) and scale, and every channel becomes
three LINEAR samplers. The joints are the JOINT nodes, listed in one skin.
No axis conversion is made. Python standard library only.

usage: dae_to_glb.py <input.dae> <output.glb>"""
import json
import math
import struct
import sys
import xml.etree.ElementTree as ET

NS = "{http://www.collada.org/2005/11/COLLADASchema}"


def floats(text):
    return [float(v) for v in text.split()]


def decompose(m):
    """Row-major 4x4 -> (translation, quaternion x y z w, scale)."""
    columns = [[m[r * 4 + c] for r in range(3)] for c in range(3)]
    scale = [math.sqrt(sum(v * v for v in col)) for col in columns]
    r = [[columns[c][row] / scale[c] if scale[c] > 0 else columns[c][row] for c in range(3)] for row in range(3)]
    trace = r[0][0] + r[1][1] + r[2][2]
    if trace > 0:
        s = 2 * math.sqrt(trace + 1)
        q = [(r[2][1] - r[1][2]) / s, (r[0][2] - r[2][0]) / s, (r[1][0] - r[0][1]) / s, s / 4]
    elif r[0][0] > r[1][1] and r[0][0] > r[2][2]:
        s = 2 * math.sqrt(1 + r[0][0] - r[1][1] - r[2][2])
        q = [s / 4, (r[0][1] + r[1][0]) / s, (r[0][2] + r[2][0]) / s, (r[2][1] - r[1][2]) / s]
    elif r[1][1] > r[2][2]:
        s = 2 * math.sqrt(1 + r[1][1] - r[0][0] - r[2][2])
        q = [(r[0][1] + r[1][0]) / s, s / 4, (r[1][2] + r[2][1]) / s, (r[0][2] - r[2][0]) / s]
    else:
        s = 2 * math.sqrt(1 + r[2][2] - r[0][0] - r[1][1])
        q = [(r[0][2] + r[2][0]) / s, (r[1][2] + r[2][1]) / s, s / 4, (r[1][0] - r[0][1]) / s]
    length = math.sqrt(sum(v * v for v in q))
    return [m[3], m[7], m[11]], [v / length for v in q], scale


class Binary:
    def __init__(self):
        self.blob = bytearray()
        self.views = []
        self.accessors = []

    def accessor(self, values, kind, extra=None):
        offset = len(self.blob)
        self.blob += struct.pack("<%df" % len(values), *values)
        self.views.append({"buffer": 0, "byteOffset": offset, "byteLength": len(values) * 4})
        width = {"SCALAR": 1, "VEC3": 3, "VEC4": 4}[kind]
        accessor = {"bufferView": len(self.views) - 1, "componentType": 5126, "count": len(values) // width,
                    "type": kind}
        accessor.update(extra or {})
        self.accessors.append(accessor)
        return len(self.accessors) - 1


def main(source, target):
    root = ET.parse(source).getroot()
    sources = {}
    for src in root.iter(NS + "source"):
        array = src.find(NS + "float_array")
        if array is not None:
            sources[src.get("id")] = floats(array.text or "")

    nodes, joints, index_of_id = [], [], {}

    def add(element):
        index = len(nodes)
        node = {"name": element.get("name") or element.get("id")}
        nodes.append(node)
        index_of_id[element.get("id")] = index
        if element.get("type") == "JOINT":
            joints.append(index)
        matrix = element.find(NS + "matrix")
        if matrix is not None:
            t, q, s = decompose(floats(matrix.text))
            node.update(translation=t, rotation=q, scale=s)
        children = [add(child) for child in element.findall(NS + "node")]
        if children:
            node["children"] = children
        return index

    scene = root.find(NS + "library_visual_scenes/" + NS + "visual_scene")
    top = [add(element) for element in scene.findall(NS + "node")]

    binary = Binary()
    samplers, channels, input_of_times = [], [], {}
    for channel in root.iter(NS + "channel"):
        node_id, _, _ = channel.get("target").partition("/")
        sampler = root.find(".//%ssampler[@id='%s']" % (NS, channel.get("source")[1:]))
        inputs = {i.get("semantic"): i.get("source")[1:] for i in sampler.findall(NS + "input")}
        times = sources[inputs["INPUT"]]
        matrices = sources[inputs["OUTPUT"]]
        key = tuple(times)
        if key not in input_of_times:
            input_of_times[key] = binary.accessor(times, "SCALAR", {"min": [min(times)], "max": [max(times)]})
        translations, rotations, scales, previous = [], [], [], None
        for k in range(len(times)):
            t, q, s = decompose(matrices[k * 16:(k + 1) * 16])
            if previous and sum(a * b for a, b in zip(previous, q)) < 0:
                q = [-v for v in q]
            previous = q
            translations += t
            rotations += q
            scales += s
        for path, values, kind in (("translation", translations, "VEC3"), ("rotation", rotations, "VEC4"),
                                   ("scale", scales, "VEC3")):
            samplers.append({"input": input_of_times[key], "output": binary.accessor(values, kind),
                             "interpolation": "LINEAR"})
            channels.append({"sampler": len(samplers) - 1, "target": {"node": index_of_id[node_id], "path": path}})

    gltf = {"asset": {"version": "2.0", "generator": "dae_to_glb.py"}, "scene": 0, "scenes": [{"nodes": top}],
            "nodes": nodes, "skins": [{"joints": joints}],
            "animations": [{"name": "take", "samplers": samplers, "channels": channels}],
            "buffers": [{"byteLength": len(binary.blob)}], "bufferViews": binary.views, "accessors": binary.accessors}
    text = json.dumps(gltf, separators=(",", ":")).encode()
    text += b" " * (-len(text) % 4)
    blob = bytes(binary.blob) + b"\0" * (-len(binary.blob) % 4)
    chunks = struct.pack("<II", len(text), 0x4E4F534A) + text + struct.pack("<II", len(blob), 0x004E4942) + blob
    with open(target, "wb") as out:
        out.write(struct.pack("<III", 0x46546C67, 2, 12 + len(chunks)) + chunks)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    main(sys.argv[1], sys.argv[2])
