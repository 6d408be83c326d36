#!/usr/bin/env python3
"""Draws the error budget's size-versus-error curve of one take as an SVG.

Runs bench's budget_curve program at each shell distance (it compiles the take
within each budget and with the command line's settings, and measures every
file with the accuracy check), then draws bytes against measured worst
object-space error, one panel per shell. A CSV of another tool's results
(columns shell, precision, bytes, error) can be drawn beside them.

  python3 bench/budget_curve.py --program build/bench/budget_curve \\
      --take /tmp/cmu_01_01_full_matrix.dae --shells 0.1 3 \\
      --csv-out curve.csv --svg docs/error-budget-curve.svg [--other acl.csv --other-name ACL]
"""
import argparse
import csv
import io
import math
import subprocess
import sys

BUDGETS = ["0.005", "0.0075", "0.01", "0.015", "0.02", "0.03", "0.05", "0.075", "0.1"]
SERIES = [  # kind, label, colour, dash
    ("budget", "error budget (this tool)", "#1f6fb4", ""),
    ("bitpacked", "command line: -bitpacked -tolerance t", "#d9822b", "6 3"),
    ("default", "command line: -optimizertolerance t", "#7a7a7a", "2 3"),
    ("other", "", "#2e8b57", "8 3 2 3"),
]


def run(program, take, shell):
    out = subprocess.run([program, take, shell] + BUDGETS, check=True, capture_output=True, text=True).stdout
    rows = [r for r in csv.DictReader(io.StringIO(out))]
    return rows


def panel(rows, x0, y0, width, height, title, other_name):
    points = {kind: [] for kind, _, _, _ in SERIES}
    for r in rows:
        if r["kind"] in points and r["bytes"] not in ("", "failed"):
            points[r["kind"]].append((float(r["error"]), int(r["bytes"]) / 1024.0))
    all_points = [p for ps in points.values() for p in ps]
    xs = [math.log10(p[0]) for p in all_points if p[0] > 0]
    ys = [p[1] for p in all_points]
    lo_x, hi_x = math.floor(min(xs)), math.ceil(max(xs))
    hi_y = math.ceil(max(ys) / 100.0) * 100.0
    px = lambda e: x0 + (math.log10(e) - lo_x) / (hi_x - lo_x) * width
    py = lambda kb: y0 + height - kb / hi_y * height
    svg = [f'<text x="{x0 + width / 2}" y="{y0 - 12}" text-anchor="middle" font-size="14">{title}</text>',
           f'<rect x="{x0}" y="{y0}" width="{width}" height="{height}" fill="none" stroke="#333"/>']
    for decade in range(lo_x, hi_x + 1):
        for step in (1, 2, 5):
            e = step * 10.0 ** decade
            if e < 10.0 ** lo_x or e > 10.0 ** hi_x:
                continue
            x = px(e)
            svg.append(f'<line x1="{x:.1f}" y1="{y0}" x2="{x:.1f}" y2="{y0 + height}" stroke="#e3e3e3"/>')
            svg.append(f'<text x="{x:.1f}" y="{y0 + height + 16}" text-anchor="middle" font-size="11">{e:g}</text>')
    for i in range(0, 6):
        kb = hi_y * i / 5
        y = py(kb)
        svg.append(f'<line x1="{x0}" y1="{y:.1f}" x2="{x0 + width}" y2="{y:.1f}" stroke="#e3e3e3"/>')
        svg.append(f'<text x="{x0 - 6}" y="{y + 4:.1f}" text-anchor="end" font-size="11">{kb:.0f}</text>')
    svg.append(f'<text x="{x0 + width / 2}" y="{y0 + height + 34}" text-anchor="middle" font-size="12">'
               'measured worst object-space error (log scale)</text>')
    svg.append(f'<text x="{x0 - 44}" y="{y0 + height / 2}" text-anchor="middle" font-size="12" '
               f'transform="rotate(-90 {x0 - 44} {y0 + height / 2})">KiB</text>')
    for kind, label, colour, dash in SERIES:
        ps = sorted(points[kind])
        if not ps:
            continue
        path = " ".join(f"{px(e):.1f},{py(kb):.1f}" for e, kb in ps if e > 0)
        dashing = f' stroke-dasharray="{dash}"' if dash else ""
        svg.append(f'<polyline points="{path}" fill="none" stroke="{colour}" stroke-width="2"{dashing}/>')
        for e, kb in ps:
            if e > 0:
                svg.append(f'<circle cx="{px(e):.1f}" cy="{py(kb):.1f}" r="3" fill="{colour}"/>')
    return svg


def legend(x, y, other_name):
    out = []
    for i, (kind, label, colour, dash) in enumerate(s for s in SERIES if s[0] != "other" or other_name):
        text = other_name if kind == "other" else label
        dashing = f' stroke-dasharray="{dash}"' if dash else ""
        out.append(f'<line x1="{x}" y1="{y + i * 18}" x2="{x + 30}" y2="{y + i * 18}" stroke="{colour}" '
                   f'stroke-width="2"{dashing}/>')
        out.append(f'<text x="{x + 38}" y="{y + i * 18 + 4}" font-size="12">{text}</text>')
    return out


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--program", required=True)
    parser.add_argument("--take", required=True)
    parser.add_argument("--shells", nargs="+", default=["0.1", "3"])
    parser.add_argument("--svg", required=True)
    parser.add_argument("--csv-out")
    parser.add_argument("--other", help="CSV with columns shell, precision, bytes, error")
    parser.add_argument("--other-name", default="")
    parser.add_argument("--title", default="")
    args = parser.parse_args()

    other = []
    if args.other:
        with open(args.other, newline="") as f:
            other = list(csv.DictReader(f))
    all_rows = []
    width, height, gap = 420, 300, 110
    svg_width = 80 + len(args.shells) * (width + gap)
    svg = []
    for i, shell in enumerate(args.shells):
        rows = run(args.program, args.take, shell)
        for r in other:
            if float(r["shell"]) == float(shell):
                rows.append({"kind": "other", "setting": r["precision"], "shell": shell, "bytes": r["bytes"],
                             "error": r["error"]})
        all_rows += rows
        svg += panel(rows, 80 + i * (width + gap), 60, width, height, f"shell distance {shell}", args.other_name)
    svg += legend(80, 60 + height + 60, args.other_name)
    total_height = 60 + height + 60 + 18 * 4 + 20
    title = args.title or "Bytes against measured error"
    head = [f'<svg xmlns="http://www.w3.org/2000/svg" width="{svg_width}" height="{total_height}" '
            f'font-family="sans-serif">',
            f'<rect width="{svg_width}" height="{total_height}" fill="white"/>',
            f'<text x="{svg_width / 2}" y="24" text-anchor="middle" font-size="16">{title}</text>']
    with open(args.svg, "w") as f:
        f.write("\n".join(head + svg + ["</svg>", ""]))
    if args.csv_out:
        with open(args.csv_out, "w", newline="") as f:
            writer = csv.DictWriter(f, fieldnames=["kind", "setting", "shell", "bytes", "error", "joint", "frame",
                                                   "cpu_seconds", "compiles"], extrasaction="ignore")
            writer.writeheader()
            writer.writerows(all_rows)
    return 0


if __name__ == "__main__":
    sys.exit(main())
