#!/usr/bin/env python3
"""Doubles the keys of a COLLADA animation: inserts one key halfway between
every two neighbouring keys of every sampler, with the time and the values
half-way between them (the interpolation name of the earlier key), so that
the take has twice the frames at twice the rate and moves the same way.

usage: densify.py <input.dae> <output.dae>"""
import re
import sys

SOURCE = re.compile(r"<source\b[^>]*>.*?</source>", re.S)
ARRAY = re.compile(r"<(float_array|Name_array)\b([^>]*)>(.*?)</\1>", re.S)
ACCESSOR = re.compile(r"<accessor\b([^>]*)>")


def attribute(attributes, name):
    found = re.search(r'\b%s="([^"]*)"' % name, attributes)
    return found.group(1) if found else None


def with_attribute(attributes, name, value):
    return re.sub(r'\b%s="[^"]*"' % name, '%s="%s"' % (name, value), attributes)


def densify_items(items, stride, numeric):
    groups = [items[i:i + stride] for i in range(0, len(items), stride)]
    out = []
    for i, group in enumerate(groups):
        out.extend(group)
        if i + 1 == len(groups):
            break
        if numeric:
            out.extend("%.9g" % ((float(a) + float(b)) * 0.5) for a, b in zip(group, groups[i + 1]))
        else:
            out.extend(group)
    return out


def densify_source(match):
    text = match.group(0)
    array = ARRAY.search(text)
    accessor = ACCESSOR.search(text)
    if not array or not accessor:
        return text
    kind, attributes, body = array.group(1), array.group(2), array.group(3)
    stride = int(attribute(accessor.group(1), "stride") or "1")
    items = body.split()
    if len(items) < 2 * stride:
        return text
    items = densify_items(items, stride, kind == "float_array")
    new_array = "<%s%s>%s</%s>" % (kind, with_attribute(attributes, "count", len(items)), " ".join(items), kind)
    new_accessor = "<accessor%s>" % with_attribute(accessor.group(1), "count", len(items) // stride)
    text = text[:array.start()] + new_array + text[array.end():]
    accessor = ACCESSOR.search(text)
    return text[:accessor.start()] + new_accessor + text[accessor.end():]


def main():
    if len(sys.argv) != 3:
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    with open(sys.argv[1], encoding="utf-8") as f:
        document = f.read()
    start = document.find("<library_animations")
    end = document.find("</library_animations>")
    if start < 0 or end < 0:
        print("no <library_animations> in " + sys.argv[1], file=sys.stderr)
        return 1
    animations = SOURCE.sub(densify_source, document[start:end])
    with open(sys.argv[2], "w", encoding="utf-8") as f:
        f.write(document[:start] + animations + document[end:])
    return 0


if __name__ == "__main__":
    sys.exit(main())
