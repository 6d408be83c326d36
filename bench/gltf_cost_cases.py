#!/usr/bin/env python3
"""Writes small glTF documents (and the files beside them) whose reading once
cost far more than what they can mean, and prints, for every case, the wall
seconds, the peak memory (MiB) and the exit code of "-pc -skel" and of
"-pc -anim" against that skeleton (a refused -skel ends the case):

  viewless_accessors  twenty channels on samplers over accessors without a
                      buffer view, a million keys each (4 KB).
  deep_extras         the extras of a node nest 20,000 arrays (40 KB).
  node_chain          26,000 nodes, each the child of the one before.
  repeated_file       150 buffers naming one 10 MB file.
  oversized_file      a 1 GiB file (sparse: it takes no room) named as a
                      96-byte buffer.
  one_sampler         1,000 joints driven by one sampler of 65,000 keys.

A run over a target (--seconds, --mib) is marked "[over target]" and the
script then exits with 1.

usage: gltf_cost_cases.py <compiler> [--cases NAME ...] [--timeout S] [--keep DIR]"""
import argparse
import base64
import json
import os
import struct
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from cost_cases import measure  # noqa: E402


def document(nodes, animations=None, accessors=None, buffer_views=None, buffers=None, roots=(0,)):
    doc = {"asset": {"version": "2.0"}, "nodes": nodes, "scenes": [{"nodes": list(roots)}], "scene": 0}
    if nodes and "skins" not in doc:
        doc["skins"] = [{"joints": list(range(len(nodes)))}]
    for key, value in (("animations", animations), ("accessors", accessors), ("bufferViews", buffer_views),
                       ("buffers", buffers)):
        if value is not None:
            doc[key] = value
    return json.dumps(doc)


def joints(count):
    nodes = [{"name": "root", "children": list(range(1, count + 1))}]
    nodes += [{"name": "j%d" % k} for k in range(count)]
    return nodes


def viewless_accessors(folder):
    samplers = [{"input": 2 * s, "output": 2 * s + 1} for s in range(20)]
    channels = [{"sampler": s, "target": {"node": s + 1, "path": "translation"}} for s in range(20)]
    accessors = []
    for _ in range(20):
        accessors += [{"componentType": 5126, "count": 1 << 20, "type": "SCALAR"},
                      {"componentType": 5126, "count": 1 << 20, "type": "VEC3"}]
    return document(joints(20), [{"samplers": samplers, "channels": channels}], accessors)


def deep_extras(folder):
    return ('{"asset":{"version":"2.0"},"nodes":[{"name":"n","extras":' + "[" * 20000 + "]" * 20000 +
            '}],"scenes":[{"nodes":[0]}],"skins":[{"joints":[0]}]}')


def node_chain(folder):
    count = 26000
    nodes = [{"name": "n%d" % k, "children": [k + 1]} for k in range(count - 1)] + [{"name": "n%d" % (count - 1)}]
    return document(nodes)


def one_clip(buffers, view_buffer=0):
    """Two joints with a translation over three keys in buffer view_buffer (96 bytes: 3 times, 3 VEC3, 3 VEC4)."""
    return document(joints(2), [{"samplers": [{"input": 0, "output": 1}],
                                 "channels": [{"sampler": 0, "target": {"node": 1, "path": "translation"}}]}],
                    [{"bufferView": 0, "componentType": 5126, "count": 3, "type": "SCALAR"},
                     {"bufferView": 1, "componentType": 5126, "count": 3, "type": "VEC3"}],
                    [{"buffer": view_buffer, "byteLength": 12}, {"buffer": view_buffer, "byteOffset": 12, "byteLength": 36}],
                    buffers)


def repeated_file(folder):
    size = 10 << 20
    with open(os.path.join(folder, "repeated.bin"), "wb") as f:
        f.write(struct.pack("<3f", 0, 1, 2) + struct.pack("<9f", *range(9)))
        f.truncate(size)
    return one_clip([{"byteLength": size, "uri": "repeated.bin"} for _ in range(150)])


def oversized_file(folder):
    with open(os.path.join(folder, "oversized.bin"), "wb") as f:
        f.truncate(1 << 30)
    return one_clip([{"byteLength": 96, "uri": "oversized.bin"}])


def one_sampler(folder):
    keys = 65000
    data = struct.pack("<%df" % keys, *[k / 30.0 for k in range(keys)])
    data += struct.pack("<%df" % (3 * keys), *[float(k % 97) for k in range(3 * keys)])
    uri = "data:application/octet-stream;base64," + base64.b64encode(data).decode()
    channels = [{"sampler": 0, "target": {"node": j + 1, "path": "translation"}} for j in range(1000)]
    return document(joints(1000), [{"samplers": [{"input": 0, "output": 1}], "channels": channels}],
                    [{"bufferView": 0, "componentType": 5126, "count": keys, "type": "SCALAR"},
                     {"bufferView": 1, "componentType": 5126, "count": keys, "type": "VEC3"}],
                    [{"buffer": 0, "byteLength": 4 * keys}, {"buffer": 0, "byteOffset": 4 * keys, "byteLength": 12 * keys}],
                    [{"byteLength": len(data), "uri": uri}])


CASES = {f.__name__: f for f in (viewless_accessors, deep_extras, node_chain, repeated_file, oversized_file,
                                 one_sampler)}


def main():
    parser = argparse.ArgumentParser(description="Time and peak memory of the compiler on the glTF cost cases.")
    parser.add_argument("compiler")
    parser.add_argument("--cases", nargs="*", choices=sorted(CASES), default=list(CASES))
    parser.add_argument("--timeout", type=float, default=300.0)
    parser.add_argument("--seconds", type=float, default=5.0, help="target wall seconds per run")
    parser.add_argument("--mib", type=float, default=400.0, help="target peak MiB per run")
    parser.add_argument("--keep", help="folder for the documents and outputs (default: a temporary one)")
    args = parser.parse_args()

    with tempfile.TemporaryDirectory() as scratch:
        folder = args.keep or scratch
        os.makedirs(folder, exist_ok=True)
        missed = False
        print("%-19s %-6s %9s %9s %5s" % ("case", "mode", "seconds", "peak MiB", "exit"))
        for name in args.cases:
            gltf = os.path.join(folder, name + ".gltf")
            text = CASES[name](folder)
            with open(gltf, "w", encoding="utf-8") as f:
                f.write(text)
            skel = os.path.join(folder, name + ".skel")
            anim = os.path.join(folder, name + ".anim")
            for mode, command in (("-skel", [args.compiler, "-pc", "-skel", gltf, skel]),
                                  ("-anim", [args.compiler, "-pc", "-anim", gltf, skel, anim])):
                seconds, mib, code = measure(command, args.timeout)
                over = code is None or seconds > args.seconds or mib > args.mib
                missed = missed or over
                print("%-19s %-6s %9.2f %9s %5s%s" % (name, mode, seconds, "-" if mib is None else "%.0f" % mib,
                                                       "timeout" if code is None else code,
                                                       "  [over target]" if over else ""), flush=True)
                if code != 0:
                    break  # -anim needs the skeleton of -skel
        return 1 if missed else 0


if __name__ == "__main__":
    sys.exit(main())
