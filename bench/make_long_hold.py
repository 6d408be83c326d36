#!/usr/bin/env python3
"""Writes a COLLADA document of many still joints and one moving joint whose
keys are far apart in time, so that the clip has very many frames: by default
2000 joints and keys at 0, 0.04 and 2000 s (25 frames per second, 50001
frames). --last sets the time of the last key (0.08 gives the same joints
with 3 frames).

usage: make_long_hold.py <output.dae> [--joints N] [--last SECONDS]"""
import argparse


def document(num_joints, times):
    joints = "\n".join(
        '<node id="j%d" name="j%d" sid="j%d" type="JOINT"><matrix sid="transform">'
        '1 0 0 %d 0 1 0 0 0 0 1 0 0 0 0 1</matrix></node>' % (i, i, i, i % 7) for i in range(num_joints))
    n = len(times)
    matrices = " ".join("1 0 0 %g 0 1 0 0 0 0 1 0 0 0 0 1" % (k * 0.5) for k in range(n))
    animation = (
        '<animation id="a">'
        '<source id="a-in"><float_array id="a-in-arr" count="%d">%s</float_array><technique_common>'
        '<accessor source="#a-in-arr" count="%d" stride="1"><param name="TIME" type="float"/></accessor>'
        '</technique_common></source>'
        '<source id="a-out"><float_array id="a-out-arr" count="%d">%s</float_array><technique_common>'
        '<accessor source="#a-out-arr" count="%d" stride="16"><param name="TRANSFORM" type="float4x4"/>'
        '</accessor></technique_common></source>'
        '<source id="a-interp"><Name_array id="a-interp-arr" count="%d">%s</Name_array><technique_common>'
        '<accessor source="#a-interp-arr" count="%d" stride="1"><param name="INTERPOLATION" type="name"/>'
        '</accessor></technique_common></source>'
        '<sampler id="a-s"><input semantic="INPUT" source="#a-in"/><input semantic="OUTPUT" source="#a-out"/>'
        '<input semantic="INTERPOLATION" source="#a-interp"/></sampler>'
        '<channel source="#a-s" target="j0/transform"/></animation>'
        % (n, " ".join("%g" % t for t in times), n, 16 * n, matrices, n, n, " ".join(["LINEAR"] * n), n))
    return ('<?xml version="1.0" encoding="utf-8"?>\n'
            '<COLLADA xmlns="http://www.collada.org/2005/11/COLLADASchema" version="1.4.1">\n'
            '<asset><unit name="meter" meter="1"/><up_axis>Y_UP</up_axis></asset>\n'
            '<library_animations>%s</library_animations>\n'
            '<library_visual_scenes><visual_scene id="Scene" name="Scene">'
            '<node id="root" name="root" sid="root" type="JOINT"><matrix sid="transform">'
            '1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1</matrix>\n%s\n</node></visual_scene></library_visual_scenes>\n'
            '<scene><instance_visual_scene url="#Scene"/></scene>\n</COLLADA>\n' % (animation, joints))


def main():
    parser = argparse.ArgumentParser(description="COLLADA document with a long hold between keys.")
    parser.add_argument("output")
    parser.add_argument("--joints", type=int, default=2000)
    parser.add_argument("--last", type=float, default=2000.0)
    args = parser.parse_args()
    with open(args.output, "w", encoding="utf-8") as f:
        f.write(document(args.joints, [0.0, 0.04, args.last]))


if __name__ == "__main__":
    main()
