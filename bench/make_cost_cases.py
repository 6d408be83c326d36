#!/usr/bin/env python3
"""Writes small COLLADA documents whose reading once cost far more than their
size, one per case, into a folder (bench/cost_cases.py compiles them):

  sid_wide_<N>      one joint with N <translate> elements, each the target of
                    its own channel "j/t<k>.X": every channel names a sid of
                    the same crowded scope.
  sid_deep_<N>      the same N targets spread over a chain of 1000 nested
                    joints, every channel addressed from the top joint
                    ("j0/t<k>.X"), so the sid may lie anywhere below it.
  static_before     one joint with 24,000 static <rotate> elements followed
                    by one <translate> animated by a 65,000-key curve.
  static_after      the same with the animated <translate> first.
  shared_curve      1,000 joints whose translate X all follow one 65,000-key
                    curve through one sampler.
  shared_sources    the same, but every joint has its own <sampler> that
                    reads the one pair of key sources.

usage: make_cost_cases.py <folder> [--cases NAME ...]"""
import argparse
import os

HEAD = ('<?xml version="1.0" encoding="utf-8"?>\n'
        '<COLLADA xmlns="http://www.collada.org/2005/11/COLLADASchema" version="1.4.1">\n'
        '<asset><unit name="meter" meter="1"/><up_axis>Y_UP</up_axis></asset>\n')
TAIL = '<scene><instance_visual_scene url="#Scene"/></scene>\n</COLLADA>\n'


def source(source_id, values, param):
    return ('<source id="%s"><float_array id="%s-a" count="%d">%s</float_array><technique_common>'
            '<accessor source="#%s-a" count="%d" stride="1"><param name="%s" type="float"/></accessor>'
            '</technique_common></source>\n' % (source_id, source_id, len(values), " ".join(values), source_id,
                                                len(values), param))


def sampler(sampler_id, input_id, output_id):
    return ('<sampler id="%s"><input semantic="INPUT" source="#%s"/><input semantic="OUTPUT" source="#%s"/>'
            '</sampler>\n' % (sampler_id, input_id, output_id))


def curve_sources(keys):
    """INPUT at 32 keys per second (times exact in binary, so the frame grid
    is the key spacing) and an OUTPUT that changes at every key."""
    times = ["%.9g" % (k / 32.0) for k in range(keys)]
    values = ["%d" % (k % 997) for k in range(keys)]
    return source("in", times, "TIME") + source("out", values, "X")


def document(animations, scene):
    return (HEAD + '<library_animations><animation id="a">\n%s</animation></library_animations>\n'
            '<library_visual_scenes><visual_scene id="Scene">\n%s\n</visual_scene></library_visual_scenes>\n'
            % (animations, scene) + TAIL)


def two_key_sampler():
    return source("in", ["0", "1"], "TIME") + source("out", ["0", "1"], "X") + sampler("s", "in", "out")


def sid_wide(count):
    transforms = "".join('<translate sid="t%d">0 0 0</translate>\n' % k for k in range(count))
    channels = "".join('<channel source="#s" target="j/t%d.X"/>\n' % k for k in range(count))
    return document(two_key_sampler() + channels, '<node id="j" type="JOINT">\n%s</node>' % transforms)


def sid_deep(count, depth=1000):
    per_joint = count // depth
    scene = []
    for level in range(depth):
        first = level * per_joint
        last = count if level == depth - 1 else first + per_joint
        scene.append('<node id="j%d" sid="j%d" type="JOINT">' % (level, level))
        scene.append("".join('<translate sid="t%d">0 0 0</translate>' % k for k in range(first, last)))
        scene.append("\n")
    scene.append("</node>" * depth)
    channels = "".join('<channel source="#s" target="j0/t%d.X"/>\n' % k for k in range(count))
    return document(two_key_sampler() + channels, "".join(scene))


def static_run(animated_first, statics=24000, keys=65000):
    static = "".join('<rotate>0 0 1 %d</rotate>\n' % (k % 7) for k in range(statics))
    animated = '<translate sid="t">0 0 0</translate>\n'
    content = animated + static if animated_first else static + animated
    animations = curve_sources(keys) + sampler("s", "in", "out") + '<channel source="#s" target="j/t.X"/>\n'
    return document(animations, '<node id="j" type="JOINT">\n%s</node>' % content)


def shared_curve(own_samplers, joints=1000, keys=65000):
    scene = "".join('<node id="j%d" type="JOINT"><translate sid="t">0 0 0</translate></node>\n' % k
                    for k in range(joints))
    animations = [curve_sources(keys)]
    if own_samplers:
        for k in range(joints):
            animations.append(sampler("s%d" % k, "in", "out"))
            animations.append('<channel source="#s%d" target="j%d/t.X"/>\n' % (k, k))
    else:
        animations.append(sampler("s", "in", "out"))
        animations.extend('<channel source="#s" target="j%d/t.X"/>\n' % k for k in range(joints))
    return document("".join(animations), '<node id="root" type="JOINT">\n%s</node>' % scene)


CASES = {
    "sid_wide_64000": lambda: sid_wide(64000),
    "sid_wide_128000": lambda: sid_wide(128000),
    "sid_deep_64000": lambda: sid_deep(64000),
    "static_before": lambda: static_run(False),
    "static_after": lambda: static_run(True),
    "shared_curve": lambda: shared_curve(False),
    "shared_sources": lambda: shared_curve(True),
}


def main():
    parser = argparse.ArgumentParser(description="COLLADA documents that are small but once were costly to read.")
    parser.add_argument("folder")
    parser.add_argument("--cases", nargs="*", choices=sorted(CASES), default=sorted(CASES))
    args = parser.parse_args()
    os.makedirs(args.folder, exist_ok=True)
    for name in args.cases:
        with open(os.path.join(args.folder, name + ".dae"), "w", encoding="utf-8") as f:
            f.write(CASES[name]())


if __name__ == "__main__":
    main()
