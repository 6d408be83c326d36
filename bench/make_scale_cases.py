#!/usr/bin/env python3
"""Writes the COLLADA documents of the animation-size cases: small animations
against very large skeletons, long clips of many joints, and one long curve
shared by many joints. Each case is a skeleton document (compiled with -skel)
and an animation document (compiled with -anim against that skeleton):

  wide10k, wide30k  a 1 KB animation of one joint (keys at 0, 0.5 and 1 s)
                    against a skeleton of 10,000 / 30,000 joints
  widehold30k       the same with keys at 0, 0.04 and 2000 s (50,001 frames)
  wide33k           the same against 33,000 joints: one weight byte per
                    missing joint no longer fits the weight block's size
  hold30k           30,000 joints whose skeleton pose differs from the
                    animation's (a constant translation each) and one joint
                    with keys at 0, 0.04 and 2000 s (50,001 frames): the
                    header block cannot hold that many constant channels
  holdall30k        30,000 joints all driven by one curve with keys at 0, 0.04
                    and 2000 s: the channel tables alone overflow the header
  shared1000        one 65,000-key rotation curve driving 1,000 joints

usage: make_scale_cases.py <output-folder> [case ...]
Writes <case>.skel.dae and <case>.anim.dae for each case (all by default)."""
import argparse
import os

HEADER = ('<?xml version="1.0" encoding="utf-8"?>\n'
          '<COLLADA xmlns="http://www.collada.org/2005/11/COLLADASchema" version="1.4.1">\n'
          '<asset><unit name="meter" meter="1"/><up_axis>Y_UP</up_axis></asset>\n')
IDENTITY = "1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1"


def scene(joints):
    """A root joint with the given child joints, flat, so that every parent index is 0."""
    return ('<library_visual_scenes><visual_scene id="Scene" name="Scene">'
            '<node id="root" name="root" sid="root" type="JOINT"><matrix sid="transform">%s</matrix>\n%s\n'
            '</node></visual_scene></library_visual_scenes>\n'
            '<scene><instance_visual_scene url="#Scene"/></scene>\n</COLLADA>\n' % (IDENTITY, "\n".join(joints)))


def matrix_joint(i, x):
    return ('<node id="j%d" name="j%d" sid="j%d" type="JOINT"><matrix sid="transform">'
            '1 0 0 %g 0 1 0 0 0 0 1 0 0 0 0 1</matrix></node>' % (i, i, i, x))


def source(ident, values, param, kind, stride, array="float_array"):
    """values: one string per accessor element (stride numbers each)."""
    return ('<source id="%s"><%s id="%s-arr" count="%d">%s</%s><technique_common>'
            '<accessor source="#%s-arr" count="%d" stride="%d"><param name="%s" type="%s"/></accessor>'
            '</technique_common></source>'
            % (ident, array, ident, len(values) * stride, " ".join(values), array, ident, len(values), stride,
               param, kind))


def sampler(ident, times, outputs, param, kind, stride):
    n = len(times)
    return (source(ident + "-in", ["%.9g" % t for t in times], "TIME", "float", 1) +
            source(ident + "-out", outputs, param, kind, stride) +
            source(ident + "-interp", ["LINEAR"] * n, "INTERPOLATION", "name", 1, "Name_array") +
            '<sampler id="%s-s"><input semantic="INPUT" source="#%s-in"/><input semantic="OUTPUT" source="#%s-out"/>'
            '<input semantic="INTERPOLATION" source="#%s-interp"/></sampler>' % (ident, ident, ident, ident))


def matrix_animation(times):
    """j0's matrix moves 0.5 along x per key."""
    outputs = ["1 0 0 %g 0 1 0 0 0 0 1 0 0 0 0 1" % (k * 0.5) for k in range(len(times))]
    return ('<library_animations><animation id="a">%s<channel source="#a-s" target="j0/transform"/>'
            '</animation></library_animations>\n' % sampler("a", times, outputs, "TRANSFORM", "float4x4", 16))


def wide(num_joints, times=(0.0, 0.5, 1.0)):
    skeleton = HEADER + scene([matrix_joint(i, i % 7) for i in range(num_joints)])
    animation = HEADER + matrix_animation(list(times)) + scene([matrix_joint(0, 0)])
    return skeleton, animation


def hold(num_joints):
    # The skeleton's joints stand at x = 0, the animation's at x = 1 + i % 7:
    # every joint but the moving one keeps a constant translation.
    skeleton = HEADER + scene([matrix_joint(i, 0) for i in range(num_joints)])
    animation = HEADER + matrix_animation([0.0, 0.04, 2000.0]) + scene(
        [matrix_joint(i, 1 + i % 7) for i in range(num_joints)])
    return skeleton, animation


def shared(num_joints, num_keys, times=None):
    joints = ['<node id="j%d" name="j%d" sid="j%d" type="JOINT"><translate sid="t">%d 0 0</translate>'
              '<rotate sid="rz">0 0 1 0</rotate></node>' % (i, i, i, i % 7) for i in range(num_joints)]
    times = times or [k / 30.0 for k in range(num_keys)]
    angles = ["%g" % ((k * 7) % 360) for k in range(len(times))]
    channels = "".join('<channel source="#a-s" target="j%d/rz.ANGLE"/>' % i for i in range(num_joints))
    animation = ('<library_animations><animation id="a">%s%s</animation></library_animations>\n'
                 % (sampler("a", times, angles, "ANGLE", "float", 1), channels))
    return HEADER + scene(joints), HEADER + animation + scene(joints)


CASES = {
    "wide10k": lambda: wide(10000),
    "wide30k": lambda: wide(30000),
    "widehold30k": lambda: wide(30000, (0.0, 0.04, 2000.0)),
    "wide33k": lambda: wide(33000),
    "hold30k": lambda: hold(30000),
    "holdall30k": lambda: shared(30000, 3, [0.0, 0.04, 2000.0]),
    "shared1000": lambda: shared(1000, 65000),
}


def main():
    parser = argparse.ArgumentParser(description="COLLADA documents of the animation-size cases.")
    parser.add_argument("folder")
    parser.add_argument("cases", nargs="*", default=list(CASES))
    args = parser.parse_args()
    os.makedirs(args.folder, exist_ok=True)
    for name in args.cases:
        skeleton, animation = CASES[name]()
        for suffix, text in (("skel", skeleton), ("anim", animation)):
            with open(os.path.join(args.folder, "%s.%s.dae" % (name, suffix)), "w", encoding="utf-8") as f:
                f.write(text)


if __name__ == "__main__":
    main()
