"use strict";
// The 3D view, drawn with the 2D canvas: an orbiting perspective camera, the
// ground grid with the document's axes, and the two skeletons (bones as
// lines, joints as discs coloured by their error at the frame).

// The check's colour scale (the heat map of its SVG picture): pale yellow
// through orange to dark red at the top of the scale; grey when not finite.
const HEAT_STOPS = [[255, 255, 229], [254, 227, 145], [254, 153, 41], [204, 76, 2], [102, 37, 6]];
function heatColour(error, top) {
  if (!Number.isFinite(error)) return "rgb(128,128,128)";
  const x = Math.min(1, Math.max(0, top > 0 ? error / top : 0));
  const position = x * 4;
  const index = Math.min(3, Math.floor(position));
  const f = position - index;
  const a = HEAT_STOPS[index], b = HEAT_STOPS[index + 1];
  return `rgb(${Math.round(a[0] + (b[0] - a[0]) * f)},${Math.round(a[1] + (b[1] - a[1]) * f)},${Math.round(a[2] + (b[2] - a[2]) * f)})`;
}

const SOURCE_BONE = "rgba(86,140,214,0.55)";
const SOURCE_JOINT = "rgb(56,110,190)";
const COMPILED_BONE = "rgb(40,40,40)";
const AXIS_COLOURS = ["#d62728", "#2ca02c", "#1f77b4"];

// A round step of 1, 2 or 5 times a power of ten near value.
function roundStep(value) {
  if (!(value > 0) || !Number.isFinite(value)) return 1;
  const power = Math.pow(10, Math.floor(Math.log10(value)));
  for (const step of [1, 2, 5, 10]) if (value <= step * power) return step * power;
  return 10 * power;
}

// From the document's axes to the view's, where Y is up (right-handed both).
function upConversion(axis) {
  if (axis === "Z") return (x, y, z) => [x, z, -y];
  if (axis === "X") return (x, y, z) => [-y, x, z];
  return (x, y, z) => [x, y, z];
}

class SkeletonView {
  constructor(canvas, data) {
    this.canvas = canvas;
    this.data = data;
    this.toView = upConversion(data.meta.upAxis);
    this.parents = data.meta.joints.map((j) => j.parent);
    // Positions in view axes, per frame and joint.
    this.source = this.convert(data.sourcePositions);
    this.compiled = this.convert(data.compiledPositions);
    this.measure();
    this.resetCamera();
    this.drawn = [];  // projected joints of the last drawing, for picking
    this.lastDrawing = null;
  }

  convert(positions) {
    const out = new Float32Array(positions.length);
    for (let i = 0; i < positions.length; i += 3) {
      const v = this.toView(positions[i], positions[i + 1], positions[i + 2]);
      out[i] = v[0]; out[i + 1] = v[1]; out[i + 2] = v[2];
    }
    return out;
  }

  // The size of the skeleton (largest extent of one frame's pose) and the
  // box the whole motion spans, from the source.
  measure() {
    const { frames, joints } = this.data;
    const low = [Infinity, Infinity, Infinity], high = [-Infinity, -Infinity, -Infinity];
    let size = 0;
    for (let f = 0; f < frames; ++f) {
      const l = [Infinity, Infinity, Infinity], h = [-Infinity, -Infinity, -Infinity];
      for (let j = 0; j < joints; ++j)
        for (let c = 0; c < 3; ++c) {
          const v = this.source[(f * joints + j) * 3 + c];
          if (!Number.isFinite(v)) continue;
          l[c] = Math.min(l[c], v); h[c] = Math.max(h[c], v);
        }
      for (let c = 0; c < 3; ++c) {
        if (l[c] > h[c]) continue;
        size = Math.max(size, h[c] - l[c]);
        low[c] = Math.min(low[c], l[c]); high[c] = Math.max(high[c], h[c]);
      }
    }
    for (let c = 0; c < 3; ++c) if (low[c] > high[c]) low[c] = high[c] = 0;
    this.size = size > 0 ? size : 1;
    this.low = low;
    this.high = high;
  }

  resetCamera() {
    this.yaw = 0.6;
    this.pitch = 0.25;
    this.fov = 40 * Math.PI / 180;
    this.distance = (this.size * 0.5) / Math.tan(this.fov / 2) / 0.75;
    this.pan = [0, 0, 0];
  }

  // The point the camera looks at: the middle of the pose at the frame
  // (following) or of the whole motion, moved by the pan.
  target(frame, follow) {
    const t = [0, 0, 0];
    if (follow && this.data.joints > 0) {
      const { joints } = this.data;
      const l = [Infinity, Infinity, Infinity], h = [-Infinity, -Infinity, -Infinity];
      for (let j = 0; j < joints; ++j)
        for (let c = 0; c < 3; ++c) {
          const v = this.source[(frame * joints + j) * 3 + c];
          if (Number.isFinite(v)) { l[c] = Math.min(l[c], v); h[c] = Math.max(h[c], v); }
        }
      for (let c = 0; c < 3; ++c) t[c] = l[c] <= h[c] ? (l[c] + h[c]) / 2 : 0;
    } else {
      for (let c = 0; c < 3; ++c) t[c] = (this.low[c] + this.high[c]) / 2;
    }
    return [t[0] + this.pan[0], t[1] + this.pan[1], t[2] + this.pan[2]];
  }

  // Camera axes for the current orbit.
  basis(target) {
    const cp = Math.cos(this.pitch), sp = Math.sin(this.pitch);
    const cy = Math.cos(this.yaw), sy = Math.sin(this.yaw);
    const back = [cp * sy, sp, cp * cy];  // from the target towards the eye
    const eye = [target[0] + back[0] * this.distance, target[1] + back[1] * this.distance, target[2] + back[2] * this.distance];
    const forward = [-back[0], -back[1], -back[2]];
    const right = normalize(cross(forward, [0, 1, 0]));
    const up = cross(right, forward);
    return { eye, forward, right, up };
  }

  orbit(dx, dy) {
    this.yaw -= dx * 0.008;
    this.pitch = Math.max(-1.5, Math.min(1.5, this.pitch + dy * 0.008));
  }

  zoom(steps) {
    this.distance = Math.max(this.size * 0.05, Math.min(this.size * 200, this.distance * Math.exp(steps * 0.0015)));
  }

  panBy(dx, dy) {
    const b = this.basis([0, 0, 0]);
    const perPixel = this.distance * Math.tan(this.fov / 2) * 2 / Math.max(1, this.canvas.clientHeight);
    for (let c = 0; c < 3; ++c) this.pan[c] += (-dx * b.right[c] + dy * b.up[c]) * perPixel;
  }

  resize() {
    const ratio = window.devicePixelRatio || 1;
    const w = Math.max(1, Math.round(this.canvas.clientWidth * ratio));
    const h = Math.max(1, Math.round(this.canvas.clientHeight * ratio));
    if (this.canvas.width !== w || this.canvas.height !== h) {
      this.canvas.width = w;
      this.canvas.height = h;
    }
    this.ratio = ratio;
  }

  // Draws the frame. state: { frame, layout: "overlay" | "side", follow,
  // selected (joint or -1) }.
  draw(state) {
    this.resize();
    const g = this.canvas.getContext("2d");
    const width = this.canvas.clientWidth, height = this.canvas.clientHeight;
    g.setTransform(this.ratio, 0, 0, this.ratio, 0, 0);
    g.fillStyle = "#f3f4f1";
    g.fillRect(0, 0, width, height);
    this.drawn = [];
    const drawing = { source: { bones: 0, joints: 0 }, compiled: { bones: 0, joints: 0 } };
    const target = this.target(state.frame, state.follow);
    const basis = this.basis(target);
    if (state.layout === "side") {
      const half = Math.floor(width / 2);
      this.drawViewport(g, state, basis, target, 0, half, height, ["source"], drawing);
      this.drawViewport(g, state, basis, target, half, width - half, height, ["compiled"], drawing);
      g.fillStyle = "#c9cbc4";
      g.fillRect(half, 0, 1, height);
    } else {
      this.drawViewport(g, state, basis, target, 0, width, height, ["source", "compiled"], drawing);
    }
    this.drawAxisGizmo(g, basis, height);
    this.drawScaleLegend(g, width, height);
    this.lastDrawing = drawing;
  }

  drawViewport(g, state, basis, target, left, width, height, which, drawing) {
    g.save();
    g.beginPath();
    g.rect(left, 0, width, height);
    g.clip();
    const focal = (height / 2) / Math.tan(this.fov / 2);
    const near = this.distance * 0.01;
    const cx = left + width / 2, cy = height / 2;
    const project = (p) => {
      const v = [p[0] - basis.eye[0], p[1] - basis.eye[1], p[2] - basis.eye[2]];
      const z = dot(v, basis.forward);
      return { x: cx + dot(v, basis.right) / z * focal, y: cy - dot(v, basis.up) / z * focal, z };
    };
    // A segment cut where it passes behind the camera.
    const segment = (a, b) => {
      const va = [a[0] - basis.eye[0], a[1] - basis.eye[1], a[2] - basis.eye[2]];
      const vb = [b[0] - basis.eye[0], b[1] - basis.eye[1], b[2] - basis.eye[2]];
      let za = dot(va, basis.forward), zb = dot(vb, basis.forward);
      if (za < near && zb < near) return null;
      let pa = a, pb = b;
      if (za < near) { const t = (near - za) / (zb - za); pa = lerp3(a, b, t); za = near; }
      if (zb < near) { const t = (near - zb) / (za - zb); pb = lerp3(b, a, t); zb = near; }
      return [project(pa), project(pb)];
    };
    this.drawGround(g, target, segment);
    const { joints } = this.data;
    const frame = state.frame;
    const errors = this.data.errors;
    const top = this.data.meta.scaleTop;
    const pointOf = (positions, j) => {
      const i = (frame * joints + j) * 3;
      return [positions[i], positions[i + 1], positions[i + 2]];
    };
    const finite = (p) => Number.isFinite(p[0]) && Number.isFinite(p[1]) && Number.isFinite(p[2]);
    const overlay = which.length === 2;
    const discs = [];
    for (const name of which) {
      const positions = name === "source" ? this.source : this.compiled;
      // Bones: the source wide and pale under the compiled clip's thin dark
      // line, so that both show where they agree.
      g.lineCap = "round";
      g.strokeStyle = name === "source" ? SOURCE_BONE : COMPILED_BONE;
      g.lineWidth = name === "source" ? 7 : 2;
      for (let j = 0; j < joints; ++j) {
        const parent = this.parents[j];
        if (parent < 0) continue;
        const a = pointOf(positions, parent), b = pointOf(positions, j);
        if (!finite(a) || !finite(b)) continue;
        const s = segment(a, b);
        if (!s) continue;
        g.beginPath();
        g.moveTo(s[0].x, s[0].y);
        g.lineTo(s[1].x, s[1].y);
        g.stroke();
        drawing[name].bones += 1;
      }
      for (let j = 0; j < joints; ++j) {
        const p = pointOf(positions, j);
        if (!finite(p)) continue;
        const q = project(p);
        if (!(q.z > near)) continue;
        discs.push({ joint: j, name, x: q.x, y: q.y, z: q.z });
      }
    }
    // Joints far to near. Over the source's bones the source joints are small
    // dots when the compiled clip is drawn on top.
    discs.sort((a, b) => b.z - a.z || a.joint - b.joint);
    for (const d of discs) {
      const error = errors[d.joint * this.data.frames + frame];
      g.beginPath();
      if (overlay && d.name === "source") {
        g.arc(d.x, d.y, 3, 0, 2 * Math.PI);
        g.fillStyle = SOURCE_JOINT;
        g.fill();
      } else {
        g.arc(d.x, d.y, 5, 0, 2 * Math.PI);
        g.fillStyle = heatColour(error, top);
        g.fill();
        g.lineWidth = 1;
        g.strokeStyle = "#333";
        g.stroke();
      }
      drawing[d.name].joints += 1;
      if (!(overlay && d.name === "source")) this.drawn.push(d);
    }
    const selected = discs.filter((d) => d.joint === state.selected && !(overlay && d.name === "source"));
    for (const d of selected) {
      g.beginPath();
      g.arc(d.x, d.y, 9, 0, 2 * Math.PI);
      g.lineWidth = 2;
      g.strokeStyle = "#1a1a1a";
      g.stroke();
      g.font = "12px 'DejaVu Sans', Arial, sans-serif";
      g.fillStyle = "#1a1a1a";
      g.textBaseline = "middle";
      g.fillText(this.data.meta.joints[d.joint].name, d.x + 13, d.y);
    }
    if (!overlay) {
      g.font = "bold 12px 'DejaVu Sans', Arial, sans-serif";
      g.fillStyle = "#444";
      g.textBaseline = "top";
      g.fillText(which[0] === "source" ? "source" : "compiled", left + 10, 10);
    } else {
      g.font = "12px 'DejaVu Sans', Arial, sans-serif";
      g.textBaseline = "top";
      g.fillStyle = SOURCE_JOINT;
      g.fillText("source", left + 10, 10);
      g.fillStyle = COMPILED_BONE;
      g.fillText("compiled", left + 62, 10);
    }
    g.restore();
  }

  // Grid on the ground (up = 0 in the document) around the target, and the
  // document's axes at its origin.
  drawGround(g, target, segment) {
    const spacing = roundStep(this.size / 4);
    const cells = 12;
    const ox = Math.round(target[0] / spacing) * spacing, oz = Math.round(target[2] / spacing) * spacing;
    const extent = cells * spacing;
    g.lineWidth = 1;
    for (let i = -cells; i <= cells; ++i) {
      const strong = Math.round((ox + i * spacing) / spacing) % 5 === 0;
      g.strokeStyle = strong ? "#c4c7bd" : "#dcdfd6";
      let s = segment([ox + i * spacing, 0, oz - extent], [ox + i * spacing, 0, oz + extent]);
      if (s) line(g, s);
      const strongZ = Math.round((oz + i * spacing) / spacing) % 5 === 0;
      g.strokeStyle = strongZ ? "#c4c7bd" : "#dcdfd6";
      s = segment([ox - extent, 0, oz + i * spacing], [ox + extent, 0, oz + i * spacing]);
      if (s) line(g, s);
    }
    // The document's X, Y and Z from its origin.
    const length = spacing * 2;
    const labels = ["X", "Y", "Z"];
    g.lineWidth = 2;
    g.font = "11px 'DejaVu Sans', Arial, sans-serif";
    g.textBaseline = "middle";
    for (let axis = 0; axis < 3; ++axis) {
      const d = [0, 0, 0];
      d[axis] = length;
      const end = this.toView(d[0], d[1], d[2]);
      const s = segment([0, 0, 0], end);
      if (!s) continue;
      g.strokeStyle = AXIS_COLOURS[axis];
      line(g, s);
      g.fillStyle = AXIS_COLOURS[axis];
      g.fillText(labels[axis], s[1].x + 4, s[1].y);
    }
  }

  // The document's axes as the camera turns them, and which one is up.
  drawAxisGizmo(g, basis, height) {
    const cx = 42, cy = height - 42, r = 26;
    g.lineWidth = 2;
    g.font = "11px 'DejaVu Sans', Arial, sans-serif";
    g.textBaseline = "middle";
    const labels = ["X", "Y", "Z"];
    const ends = [0, 1, 2].map((axis) => {
      const d = [0, 0, 0];
      d[axis] = 1;
      const v = this.toView(d[0], d[1], d[2]);
      return { axis, x: cx + dot(v, basis.right) * r, y: cy - dot(v, basis.up) * r, z: dot(v, basis.forward) };
    });
    ends.sort((a, b) => b.z - a.z);
    for (const e of ends) {
      g.strokeStyle = AXIS_COLOURS[e.axis];
      g.beginPath();
      g.moveTo(cx, cy);
      g.lineTo(e.x, e.y);
      g.stroke();
      g.fillStyle = AXIS_COLOURS[e.axis];
      g.fillText(labels[e.axis], e.x + (e.x >= cx ? 3 : -10), e.y);
    }
    g.fillStyle = "#444";
    g.textBaseline = "top";
    g.fillText(`${this.data.meta.upAxis} up`, cx - 14, cy + r + 4);
  }

  // The colour scale of the joints, with the tolerance when it is on it.
  drawScaleLegend(g, width, height) {
    const top = this.data.meta.scaleTop;
    const w = 140, h = 10, x = width - w - 70, y = height - 28;
    for (let i = 0; i < w; ++i) {
      g.fillStyle = heatColour(top * i / (w - 1), top);
      g.fillRect(x + i, y, 1, h);
    }
    g.strokeStyle = "#888";
    g.lineWidth = 1;
    g.strokeRect(x - 0.5, y - 0.5, w + 1, h + 1);
    g.font = "11px 'DejaVu Sans', Arial, sans-serif";
    g.fillStyle = "#444";
    g.textBaseline = "middle";
    g.textAlign = "right";
    g.fillText("0", x - 4, y + h / 2);
    g.textAlign = "left";
    g.fillText(`${formatNumber(top)} units`, x + w + 4, y + h / 2);
    g.textBaseline = "bottom";
    g.fillText("object-space error", x, y - 2);
    const tolerance = this.data.meta.maxError;
    if (tolerance !== null && tolerance <= top) {
      const tx = x + (w - 1) * tolerance / top;
      g.fillStyle = "#000";
      g.fillRect(Math.round(tx), y - 3, 1.5, h + 6);
    }
  }

  // The joint drawn nearest the point, within a few pixels, or -1.
  pick(x, y) {
    let best = -1, bestDistance = 12 * 12;
    for (const d of this.drawn) {
      const dd = (d.x - x) * (d.x - x) + (d.y - y) * (d.y - y);
      if (dd <= bestDistance) { bestDistance = dd; best = d.joint; }
    }
    return best;
  }

  // Where joint j of one skeleton was drawn (for tests and tools).
  screenPosition(joint, name) {
    const d = this.drawn.find((e) => e.joint === joint && (!name || e.name === name));
    return d ? { x: d.x, y: d.y } : null;
  }
}

function line(g, s) {
  g.beginPath();
  g.moveTo(s[0].x, s[0].y);
  g.lineTo(s[1].x, s[1].y);
  g.stroke();
}
function dot(a, b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
function cross(a, b) { return [a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]]; }
function normalize(a) {
  const l = Math.hypot(a[0], a[1], a[2]) || 1;
  return [a[0] / l, a[1] / l, a[2] / l];
}
function lerp3(a, b, t) { return [a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t, a[2] + (b[2] - a[2]) * t]; }
// Labels of an axis from low to high: as many digits as tell them apart.
function formatAxisPair(low, high) {
  const span = Math.abs(high - low), magnitude = Math.max(Math.abs(low), Math.abs(high));
  const digits = Math.min(12, Math.max(3, Math.ceil(Math.log10(magnitude / (span || 1) || 1)) + 3));
  const format = (v) => (Math.abs(v) < 1e-4 && v !== 0 ? v.toExponential(2) : Number(v.toPrecision(digits)).toString());
  return [format(low), format(high)];
}
function formatNumber(value) {
  if (value === null || value === undefined) return "–";
  if (!Number.isFinite(value)) return "not finite";
  if (value === 0) return "0";
  const magnitude = Math.abs(value);
  if (magnitude >= 1e5 || magnitude < 1e-4) return value.toExponential(3);
  return Number(value.toPrecision(4)).toString();
}
