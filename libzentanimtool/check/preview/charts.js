"use strict";
// The time views: the scrub bar, the chart of the object-space error over
// time (the check's SVG chart: the five worst joints and the tolerance) and
// the selected joint's curves. All share the plot's left and right margins,
// so that a frame sits at the same x in each.

const PLOT_LEFT = 58;
const PLOT_RIGHT = 14;
const CURVE_LEFT = 34;  // the curves' own plots: their labels sit inside
const LINE_COLOURS = ["#d62728", "#1f77b4", "#2ca02c", "#9467bd", "#ff7f0e"];
const COMPONENT_COLOURS = ["#d62728", "#2ca02c", "#1f77b4", "#555555"];
const FONT = "11px 'DejaVu Sans', Arial, sans-serif";

function prepareCanvas(canvas) {
  const ratio = window.devicePixelRatio || 1;
  const w = Math.max(1, Math.round(canvas.clientWidth * ratio));
  const h = Math.max(1, Math.round(canvas.clientHeight * ratio));
  if (canvas.width !== w || canvas.height !== h) {
    canvas.width = w;
    canvas.height = h;
  }
  const g = canvas.getContext("2d");
  g.setTransform(ratio, 0, 0, ratio, 0, 0);
  return { g, width: canvas.clientWidth, height: canvas.clientHeight };
}

// x of a frame and the frame at an x, over [first, last] frames.
function frameAxis(width, first, last, left = PLOT_LEFT) {
  const span = Math.max(1, last - first);
  const plot = Math.max(1, width - left - PLOT_RIGHT);
  return {
    x: (frame) => left + (frame - first) / span * plot,
    frameAt: (x) => Math.round(first + (x - left) / plot * span),
    plot,
  };
}

// Time ticks in seconds with their frame numbers.
function drawTimeTicks(g, axis, first, last, period, y, withFrames) {
  const seconds = (last - first) * period;
  const step = roundStep(seconds / 6 || 1);
  g.font = FONT;
  g.fillStyle = "#444";
  g.strokeStyle = "#888";
  g.lineWidth = 1;
  g.textAlign = "center";
  g.textBaseline = "top";
  const firstTick = Math.ceil(first * period / step - 1e-9);
  for (let i = firstTick; i * step <= last * period * (1 + 1e-9) + 1e-12; ++i) {
    const t = i * step;
    const frame = period > 0 ? t / period : 0;
    const x = Math.round(axis.x(frame)) + 0.5;
    g.beginPath();
    g.moveTo(x, y);
    g.lineTo(x, y + 4);
    g.stroke();
    const label = Number(t.toPrecision(6)).toString() + " s";
    const text = withFrames ? `${label} (${Math.round(frame)})` : label;
    // Kept inside the canvas at either end.
    const half = g.measureText(text).width / 2;
    const width = g.canvas.width / (window.devicePixelRatio || 1);
    g.fillText(text, Math.max(half + 1, Math.min(width - half - 1, x)), y + 5);
  }
  g.textAlign = "left";
}

class ScrubBar {
  constructor(canvas, data) {
    this.canvas = canvas;
    this.data = data;
  }

  draw(frame) {
    const { g, width, height } = prepareCanvas(this.canvas);
    const last = Math.max(0, this.data.frames - 1);
    const axis = frameAxis(width, 0, last);
    g.clearRect(0, 0, width, height);
    const y = 18;
    g.fillStyle = "#d8d8d3";
    g.fillRect(PLOT_LEFT, y - 2, axis.plot, 4);
    g.fillStyle = "#7d95b5";
    g.fillRect(PLOT_LEFT, y - 2, axis.x(frame) - PLOT_LEFT, 4);
    // The worst frame: a red mark above the bar.
    const wx = axis.x(this.data.meta.worst.frame);
    g.fillStyle = "#c0392b";
    g.beginPath();
    g.moveTo(wx - 5, 2);
    g.lineTo(wx + 5, 2);
    g.lineTo(wx, 10);
    g.closePath();
    g.fill();
    g.fillRect(Math.round(wx) - 0.5, 10, 1, 12);
    g.font = FONT;
    g.textBaseline = "middle";
    g.textAlign = "right";
    g.fillStyle = "#444";
    g.fillText("frame", PLOT_LEFT - 8, y);
    g.textAlign = "left";
    // The playhead.
    const px = axis.x(frame);
    g.beginPath();
    g.arc(px, y, 6, 0, 2 * Math.PI);
    g.fillStyle = "#fff";
    g.fill();
    g.lineWidth = 2;
    g.strokeStyle = "#2b4c7e";
    g.stroke();
  }

  frameAt(x) {
    const last = Math.max(0, this.data.frames - 1);
    return Math.max(0, Math.min(last, frameAxis(this.canvas.clientWidth, 0, last).frameAt(x)));
  }
}

// The largest error of each column of pixels, so that no peak is lost
// however many frames the clip has.
function columnPeaks(errors, offset, frames, axis, columns) {
  const peaks = new Float32Array(columns).fill(NaN);
  for (let f = 0; f < frames; ++f) {
    const column = Math.min(columns - 1, Math.max(0, Math.floor(axis.x(f) - PLOT_LEFT)));
    const e = errors[offset + f];
    if (!(peaks[column] >= e)) peaks[column] = e;  // NaN (empty) and a non-finite error give way
  }
  return peaks;
}

class ErrorChart {
  constructor(canvas, data) {
    this.canvas = canvas;
    this.data = data;
    this.cache = null;  // the chart without the playhead, per size and selected joint
  }

  draw(frame, selected) {
    const { g, width, height } = prepareCanvas(this.canvas);
    const key = `${this.canvas.width}x${this.canvas.height}:${selected}`;
    if (!this.cache || this.cache.key !== key) {
      this.cache = { key, image: this.render(width, height, selected) };
    }
    g.setTransform(1, 0, 0, 1, 0, 0);
    g.drawImage(this.cache.image, 0, 0);
    g.setTransform(this.canvas.width / width, 0, 0, this.canvas.height / height, 0, 0);
    const axis = frameAxis(width, 0, Math.max(0, this.data.frames - 1));
    const x = Math.round(axis.x(frame)) + 0.5;
    g.strokeStyle = "#2b4c7e";
    g.lineWidth = 1.5;
    g.beginPath();
    g.moveTo(x, 18);
    g.lineTo(x, height - 34);
    g.stroke();
  }

  render(width, height, selected) {
    const offscreen = document.createElement("canvas");
    offscreen.width = this.canvas.width;
    offscreen.height = this.canvas.height;
    const g = offscreen.getContext("2d");
    g.setTransform(this.canvas.width / width, 0, 0, this.canvas.height / height, 0, 0);
    const { data } = this;
    const frames = data.frames;
    const last = Math.max(0, frames - 1);
    const axis = frameAxis(width, 0, last);
    const top = data.meta.chartTop;
    const plotTop = 18, plotBottom = height - 34;
    const yOf = (e) => plotBottom - Math.min(1, Math.max(0, e / top)) * (plotBottom - plotTop);
    g.fillStyle = "#fff";
    g.fillRect(0, 0, width, height);
    g.font = FONT;
    g.lineWidth = 1;
    for (let tick = 0; tick <= 4; ++tick) {
      const e = top * tick / 4;
      const y = Math.round(yOf(e)) + 0.5;
      g.strokeStyle = "#e4e4e0";
      g.beginPath();
      g.moveTo(PLOT_LEFT, y);
      g.lineTo(PLOT_LEFT + axis.plot, y);
      g.stroke();
      g.fillStyle = "#444";
      g.textAlign = "right";
      g.textBaseline = "middle";
      g.fillText(formatNumber(e), PLOT_LEFT - 6, y);
    }
    g.textAlign = "left";
    g.strokeStyle = "#888";
    g.strokeRect(PLOT_LEFT + 0.5, plotTop + 0.5, axis.plot, plotBottom - plotTop);
    drawTimeTicks(g, axis, 0, last, data.meta.samplePeriod, plotBottom, true);
    g.textBaseline = "top";
    g.fillStyle = "#444";
    g.fillText("Object-space error (units)", PLOT_LEFT, 2);

    const columns = Math.max(1, Math.floor(axis.plot));
    const charted = data.worstFirst.slice(0, 5);
    const lines = charted.map((joint, i) => ({ joint, colour: LINE_COLOURS[i], width: joint === selected ? 2.5 : 1.2 }));
    if (selected >= 0 && !charted.includes(selected)) lines.push({ joint: selected, colour: "#111", width: 2.5 });
    for (const entry of lines) {
      const peaks = columnPeaks(data.errors, entry.joint * frames, frames, axis, columns);
      g.strokeStyle = entry.colour;
      g.lineWidth = entry.width;
      g.beginPath();
      let started = false;
      for (let c = 0; c < columns; ++c) {
        if (Number.isNaN(peaks[c])) continue;
        const e = Number.isFinite(peaks[c]) ? peaks[c] : top;
        const x = PLOT_LEFT + c + 0.5, y = yOf(e);
        if (started) g.lineTo(x, y); else g.moveTo(x, y);
        started = true;
      }
      if (frames === 1) g.lineTo(PLOT_LEFT + axis.plot, yOf(data.errors[entry.joint]));
      g.stroke();
    }
    // Legend on the title's line, right-aligned.
    g.font = FONT;
    g.textBaseline = "top";
    let right = PLOT_LEFT + axis.plot;
    for (const entry of [...lines].reverse()) {
      const name = data.meta.joints[entry.joint].name;
      const x = right - g.measureText(name).width;
      g.fillStyle = "#222";
      g.fillText(name, x, 2);
      g.strokeStyle = entry.colour;
      g.lineWidth = 2;
      g.beginPath();
      g.moveTo(x - 18, 8);
      g.lineTo(x - 4, 8);
      g.stroke();
      right = x - 30;
    }
    const tolerance = data.meta.maxError;
    if (tolerance !== null) {
      const y = Math.round(yOf(tolerance)) + 0.5;
      g.setLineDash([6, 4]);
      g.strokeStyle = "#000";
      g.lineWidth = 1.2;
      g.beginPath();
      g.moveTo(PLOT_LEFT, y);
      g.lineTo(PLOT_LEFT + axis.plot, y);
      g.stroke();
      g.setLineDash([]);
      g.fillStyle = "#000";
      g.textAlign = "right";
      g.textBaseline = "bottom";
      g.fillText(`tolerance ${formatNumber(tolerance)}`, PLOT_LEFT + axis.plot - 4, y - 2);
      g.textAlign = "left";
    }
    // The worst frame.
    const wx = Math.round(axis.x(data.meta.worst.frame)) + 0.5;
    g.strokeStyle = "rgba(192,57,43,0.6)";
    g.setLineDash([2, 3]);
    g.lineWidth = 1;
    g.beginPath();
    g.moveTo(wx, plotTop);
    g.lineTo(wx, plotBottom);
    g.stroke();
    g.setLineDash([]);
    return offscreen;
  }

  frameAt(x) {
    const last = Math.max(0, this.data.frames - 1);
    return Math.max(0, Math.min(last, frameAxis(this.canvas.clientWidth, 0, last).frameAt(x)));
  }
}

// One channel of the selected joint over a window of frames: the source's
// curves solid, the compiled clip's dashed, its kept keys as dots on them,
// and under the plot a strip where the keys the clip removed are red.
class CurveChart {
  constructor(canvas, data, kind) {
    this.canvas = canvas;
    this.data = data;
    this.kind = kind;
  }

  draw(joint, frame, first, last) {
    const { g, width, height } = prepareCanvas(this.canvas);
    const key = `${this.canvas.width}x${this.canvas.height}:${joint}:${first}:${last}`;
    if (!this.cache || this.cache.key !== key) this.cache = { key, image: this.render(width, height, joint, first, last) };
    g.setTransform(1, 0, 0, 1, 0, 0);
    g.drawImage(this.cache.image, 0, 0);
    g.setTransform(this.canvas.width / width, 0, 0, this.canvas.height / height, 0, 0);
    if (joint < 0 || !(frame >= first && frame <= last)) return;
    // The playhead.
    const axis = frameAxis(width, first, last, CURVE_LEFT);
    const x = Math.round(axis.x(frame)) + 0.5;
    g.strokeStyle = "#2b4c7e";
    g.lineWidth = 1.5;
    g.beginPath();
    g.moveTo(x, 6);
    g.lineTo(x, height - 2);
    g.stroke();
  }

  // Everything but the playhead.
  render(width, height, joint, first, last) {
    const offscreen = document.createElement("canvas");
    offscreen.width = this.canvas.width;
    offscreen.height = this.canvas.height;
    const g = offscreen.getContext("2d");
    g.setTransform(this.canvas.width / width, 0, 0, this.canvas.height / height, 0, 0);
    g.fillStyle = "#fff";
    g.fillRect(0, 0, width, height);
    if (joint < 0) return offscreen;
    const channel = this.data.curvesOf(joint)[this.kind];
    const n = channel.components;
    const axis = frameAxis(width, first, last, CURVE_LEFT);
    const plotTop = 6, plotBottom = height - 14, stripTop = height - 10;
    let low = Infinity, high = -Infinity;
    for (let f = first; f <= last; ++f)
      for (let c = 0; c < n; ++c)
        for (const v of [channel.source[f * n + c], channel.compiled[f * n + c]])
          if (Number.isFinite(v)) { low = Math.min(low, v); high = Math.max(high, v); }
    if (!(low <= high)) { low = 0; high = 1; }
    if (!(high > low)) {
      const pad = Math.max(1e-6, Math.abs(high) * 1e-6);
      low -= pad;
      high += pad;
    }
    // The values between two bands that hold the range's labels.
    const band = 13;
    const yOf = (v) => plotBottom - band - (v - low) / (high - low) * (plotBottom - plotTop - 2 * band);
    g.strokeStyle = "#ddd";
    g.lineWidth = 1;
    g.strokeRect(CURVE_LEFT + 0.5, plotTop + 0.5, axis.plot, plotBottom - plotTop);
    const visible = last - first + 1;
    for (let c = 0; c < n; ++c) {
      g.strokeStyle = COMPONENT_COLOURS[c];
      for (const [values, dashed] of [[channel.source, false], [channel.compiled, true]]) {
        g.setLineDash(dashed ? [4, 3] : []);
        g.lineWidth = dashed ? 1.3 : 1.6;
        g.globalAlpha = dashed ? 1 : 0.55;
        g.beginPath();
        let started = false;
        for (let f = first; f <= last; ++f) {
          const v = values[f * n + c];
          if (!Number.isFinite(v)) { started = false; continue; }
          const x = axis.x(f), y = yOf(v);
          if (started) g.lineTo(x, y); else g.moveTo(x, y);
          started = true;
        }
        g.stroke();
      }
      g.setLineDash([]);
      g.globalAlpha = 1;
      // Kept keys as dots while they are apart enough to see.
      if (visible <= axis.plot / 3) {
        g.fillStyle = COMPONENT_COLOURS[c];
        for (let f = first; f <= last; ++f) {
          if (!channel.kept[f]) continue;
          const v = channel.compiled[f * n + c];
          if (!Number.isFinite(v)) continue;
          g.beginPath();
          g.arc(axis.x(f), yOf(v), 2.2, 0, 2 * Math.PI);
          g.fill();
        }
      }
    }
    // The value range, inside the plot where long numbers fit.
    const [lowLabel, highLabel] = formatAxisPair(low, high);
    g.font = FONT;
    g.textBaseline = "middle";
    for (const [label, y] of [[highLabel, plotTop + band / 2], [lowLabel, plotBottom - band / 2]]) {
      const w = g.measureText(label).width;
      g.fillStyle = "rgba(255,255,255,0.85)";
      g.fillRect(CURVE_LEFT + 2, y - 6, w + 4, 12);
      g.fillStyle = "#555";
      g.fillText(label, CURVE_LEFT + 4, y);
    }
    // Key strip: per column of pixels, red where the source has a sample the
    // clip removed, dark where the clip keeps a key.
    g.fillStyle = "#f1f1ee";
    g.fillRect(CURVE_LEFT, stripTop, axis.plot, 8);
    const columns = Math.max(1, Math.floor(axis.plot));
    const removed = new Uint8Array(columns), kept = new Uint8Array(columns);
    for (let f = first; f <= last; ++f) {
      const column = Math.min(columns - 1, Math.max(0, Math.floor(axis.x(f) - CURVE_LEFT)));
      if (channel.kept[f]) kept[column] = 1;
      else if (channel.animated) removed[column] = 1;
    }
    for (let c = 0; c < columns; ++c) {
      if (removed[c]) { g.fillStyle = "#e06666"; g.fillRect(CURVE_LEFT + c, stripTop, 1, 8); }
      if (kept[c]) { g.fillStyle = "#222"; g.fillRect(CURVE_LEFT + c, stripTop + 2, 1, 4); }
    }
    g.fillStyle = "#666";
    g.textAlign = "right";
    g.textBaseline = "top";
    g.fillText("keys", CURVE_LEFT - 4, stripTop - 2);
    g.textAlign = "left";
    return offscreen;
  }
}
