"use strict";
// The page: state, controls, playback and the little API that tests and
// tools use (window.zentanimPreview).

(function main() {
  const $ = (id) => document.getElementById(id);
  const problems = [];
  function showProblem(text) {
    problems.push(text);
    const box = $("problem");
    box.hidden = false;
    box.textContent = problems.join(" · ");
  }
  window.addEventListener("error", (event) => showProblem(`Script error: ${event.message}`));

  let data;
  try {
    data = loadPreviewData();
  } catch (error) {
    showProblem(`The page's data cannot be read: ${error.message}`);
    window.zentanimPreview = { ready: false, problems };
    return;
  }
  const { meta, frames } = data;
  const last = Math.max(0, frames - 1);
  const period = meta.samplePeriod;

  const state = {
    frame: 0,
    playing: false,
    speed: 1,
    layout: "overlay",
    follow: true,
    selected: meta.worst.joint === null ? -1 : meta.worst.joint,
    window: 0,  // seconds of the curve window; 0: the whole clip
  };

  // Header.
  $("title-animation").textContent = meta.animation;
  $("title-source").textContent = meta.source + (meta.base ? ` (additive on ${meta.base})` : "");
  document.title = `${meta.animation}: zentanim preview`;
  const fps = period > 0 ? 1 / period : 0;
  const worstName = meta.worst.joint === null ? "none" : meta.joints[meta.worst.joint].name;
  $("summary").textContent =
    `${data.joints} joints, ${frames} frames at ${formatNumber(fps)} fps (${formatNumber(last * period)} s); ` +
    `worst joint ${worstName}, object-space error ${formatNumber(meta.worst.error === null ? Infinity : meta.worst.error)} ` +
    `at frame ${meta.worst.frame}; shell ${formatNumber(meta.shell)}; colours 0 to ${formatNumber(meta.scaleTop)} units` +
    (meta.maxError !== null ? `; tolerance ${formatNumber(meta.maxError)}` : "") + `; ${meta.upAxis} up`;
  if (frames === 0 || data.joints === 0) showProblem("The clip has no frames or no joints: there is nothing to play.");

  const view = new SkeletonView($("view"), data);
  const scrub = new ScrubBar($("scrub"), data);
  const chart = new ErrorChart($("chart"), data);
  const curves = [0, 1, 2].map((kind) => new CurveChart($(["curve-rotation", "curve-translation", "curve-scale"][kind]), data, kind));

  // Joint list, worst first.
  const jointSelect = $("joint");
  for (const j of data.worstFirst) {
    const option = document.createElement("option");
    option.value = String(j);
    option.textContent = `${meta.joints[j].name}  (${formatNumber(errorMax(meta.joints[j]))})`;
    jointSelect.appendChild(option);
  }
  $("frame-last").textContent = String(last);
  $("scrub").setAttribute("aria-valuemax", String(last));
  $("worst").textContent = `Worst frame ${meta.worst.frame}`;
  $("worst-note").textContent = meta.worst.joint === null ? "" :
    `${worstName}: ${formatNumber(meta.worst.error === null ? Infinity : meta.worst.error)} units at ` +
    `${(meta.worst.frame * period).toFixed(4)} s (marked red on the bar and the chart)`;

  // Drawing is asked for and done once per animation frame of the browser.
  let drawQueued = false;
  let panelJoint = null;
  function invalidate() {
    if (drawQueued) return;
    drawQueued = true;
    requestAnimationFrame(() => {
      drawQueued = false;
      draw();
    });
  }
  function draw() {
    view.draw(state);
    scrub.draw(state.frame);
    chart.draw(state.frame, state.selected);
    if (panelJoint !== state.selected) showJointPanel();
    drawCurves();
    $("frame-number").textContent = String(state.frame);
    $("frame-time").textContent = (state.frame * period).toFixed(4);
    $("scrub").setAttribute("aria-valuenow", String(state.frame));
    $("play").textContent = state.playing ? "Pause" : "Play";
  }

  function curveWindow() {
    if (!(state.window > 0) || !(period > 0)) return [0, last];
    const half = Math.round(state.window / period / 2);
    let first = Math.max(0, state.frame - half);
    let end = Math.min(last, first + 2 * half);
    first = Math.max(0, end - 2 * half);
    return [first, end];
  }

  function drawCurves() {
    const [first, end] = curveWindow();
    for (const chartOfKind of curves) chartOfKind.draw(state.selected, state.frame, first, end);
    if (state.selected < 0 || frames === 0) {
      $("joint-now").textContent = "";
      return;
    }
    const now = data.errors[state.selected * frames + state.frame];
    $("joint-now").textContent = `At frame ${state.frame}: object-space error ${formatNumber(now)} units`;
    const channels = data.curvesOf(state.selected);
    channels.forEach((channel, kind) => fillValues($(["values-rotation", "values-translation", "values-scale"][kind]), channel, kind));
  }

  // The values at the frame: source, compiled and their difference.
  function fillValues(table, channel, kind) {
    const n = channel.components;
    const names = ["x", "y", "z", "w"];
    const f = state.frame;
    let rows = "<tr><th></th><th>source</th><th>compiled</th><th>difference</th></tr>";
    for (let c = 0; c < n; ++c) {
      const s = channel.source[f * n + c], k = channel.compiled[f * n + c];
      rows += `<tr><td style="color:${COMPONENT_COLOURS[c]}">${names[c]}</td><td>${s.toFixed(6)}</td><td>${k.toFixed(6)}</td><td>${formatNumber(k - s)}</td></tr>`;
    }
    table.innerHTML = rows;
    let note;
    if (kind === 0) {
      let d = 0;
      for (let c = 0; c < 4; ++c) d += channel.source[f * 4 + c] * channel.compiled[f * 4 + c];
      const ls = Math.hypot(...channel.source.subarray(f * 4, f * 4 + 4)), lc = Math.hypot(...channel.compiled.subarray(f * 4, f * 4 + 4));
      const angle = 2 * Math.acos(Math.min(1, Math.abs(d) / (ls * lc))) * 180 / Math.PI;
      note = `${formatNumber(angle)}° apart here`;
    } else {
      let d = 0;
      for (let c = 0; c < 3; ++c) d = Math.max(d, Math.abs(channel.compiled[f * 3 + c] - channel.source[f * 3 + c]));
      note = `${formatNumber(d)} apart here`;
    }
    const keys = channel.keys;
    const what = !channel.animated ? "not animated in the source" : channel.constant ? "constant" : `${keys} of ${frames} keys kept`;
    $(["rotation-note", "translation-note", "scale-note"][kind]).textContent = `${what}; ${note}`;
  }

  function showJointPanel() {
    panelJoint = state.selected;
    const table = $("joint-errors");
    if (state.selected < 0) {
      table.innerHTML = "";
      return;
    }
    jointSelect.value = String(state.selected);
    const joint = meta.joints[state.selected];
    const parent = joint.parent >= 0 ? meta.joints[joint.parent].name : "none (a root)";
    const row = (label, error, unit) =>
      `<tr><th>${label}</th><td>${formatNumber(error.max === null ? Infinity : error.max)}${unit}</td>` +
      `<td><button type="button" data-frame="${error.frame}" title="Show this frame">frame ${error.frame}</button></td></tr>`;
    table.innerHTML = `<tr><th>parent</th><td colspan="2">${escapeHtml(parent)}</td></tr>` +
      (joint.object ? row("object-space error", joint.object, "") + row("rotation", joint.rotation, "°") +
                      row("translation", joint.translation, "") + row("scale", joint.scale, "") : "");
  }
  $("joint-errors").addEventListener("click", (event) => {
    const frame = event.target.getAttribute && event.target.getAttribute("data-frame");
    if (frame !== null && frame !== undefined) setFrame(Number(frame));
  });

  function setFrame(frame) {
    state.frame = Math.max(0, Math.min(last, Math.round(frame)));
    playClock = state.frame * period;
    invalidate();
  }
  function selectJoint(joint) {
    state.selected = joint >= 0 && joint < data.joints ? joint : -1;
    invalidate();
  }

  // Playback: the clip's time advances with the wall clock times the speed,
  // and loops.
  let playClock = 0;
  let lastTick = null;
  function tick(now) {
    if (!state.playing) return;
    if (lastTick !== null && period > 0 && frames > 1) {
      playClock += (now - lastTick) / 1000 * state.speed;
      const duration = frames * period;
      if (playClock >= duration) playClock %= duration;
      state.frame = Math.min(last, Math.floor(playClock / period + 1e-6));
      invalidate();
    }
    lastTick = now;
    requestAnimationFrame(tick);
  }
  function play() {
    if (state.playing) return;
    state.playing = true;
    playClock = state.frame * period;
    lastTick = null;
    requestAnimationFrame(tick);
    invalidate();
  }
  function pause() {
    state.playing = false;
    invalidate();
  }

  // Controls.
  $("play").addEventListener("click", () => (state.playing ? pause() : play()));
  $("speed").addEventListener("change", (event) => { state.speed = Number(event.target.value); });
  const setLayout = (layout) => {
    state.layout = layout;
    $("layout-overlay").setAttribute("aria-pressed", String(layout === "overlay"));
    $("layout-side").setAttribute("aria-pressed", String(layout === "side"));
    invalidate();
  };
  $("layout-overlay").addEventListener("click", () => setLayout("overlay"));
  $("layout-side").addEventListener("click", () => setLayout("side"));
  $("follow").addEventListener("change", (event) => { state.follow = event.target.checked; view.pan = [0, 0, 0]; invalidate(); });
  $("reset-view").addEventListener("click", () => { view.resetCamera(); invalidate(); });
  $("worst").addEventListener("click", () => setFrame(meta.worst.frame));
  jointSelect.addEventListener("change", (event) => selectJoint(Number(event.target.value)));
  $("window").addEventListener("change", (event) => { state.window = Number(event.target.value); invalidate(); });

  document.addEventListener("keydown", (event) => {
    const tag = event.target && event.target.tagName;
    if (tag === "SELECT" || tag === "INPUT" || event.ctrlKey || event.metaKey || event.altKey) return;
    const step = event.shiftKey ? 10 : 1;
    if (event.key === "ArrowRight") setFrame(state.frame + step);
    else if (event.key === "ArrowLeft") setFrame(state.frame - step);
    else if (event.key === "Home") setFrame(0);
    else if (event.key === "End") setFrame(last);
    else if (event.key === " " && tag !== "BUTTON") state.playing ? pause() : play();
    else if (event.key === "w" || event.key === "W") setFrame(meta.worst.frame);
    else return;
    event.preventDefault();
  });

  // The view: drag to orbit (right button or Shift to pan), wheel to zoom,
  // click to pick a joint, double click to reset.
  const canvas = $("view");
  let drag = null;
  canvas.addEventListener("contextmenu", (event) => event.preventDefault());
  canvas.addEventListener("pointerdown", (event) => {
    canvas.setPointerCapture(event.pointerId);
    drag = { x: event.clientX, y: event.clientY, moved: 0, pan: event.button === 2 || event.shiftKey };
    canvas.classList.add("dragging");
  });
  canvas.addEventListener("pointermove", (event) => {
    if (!drag) return;
    const dx = event.clientX - drag.x, dy = event.clientY - drag.y;
    drag.moved += Math.abs(dx) + Math.abs(dy);
    drag.x = event.clientX;
    drag.y = event.clientY;
    if (drag.pan) view.panBy(dx, dy); else view.orbit(dx, dy);
    invalidate();
  });
  canvas.addEventListener("pointerup", (event) => {
    if (drag && drag.moved < 4) {
      const box = canvas.getBoundingClientRect();
      const joint = view.pick(event.clientX - box.left, event.clientY - box.top);
      if (joint >= 0) selectJoint(joint);
    }
    drag = null;
    canvas.classList.remove("dragging");
  });
  canvas.addEventListener("wheel", (event) => {
    event.preventDefault();
    view.zoom(event.deltaMode === 1 ? event.deltaY * 30 : event.deltaY);
    invalidate();
  }, { passive: false });
  canvas.addEventListener("dblclick", () => { view.resetCamera(); invalidate(); });

  // Scrub bar and chart: press and drag to move the playhead.
  for (const [element, owner] of [[$("scrub"), scrub], [$("chart"), chart]]) {
    let scrubbing = false;
    const seek = (event) => setFrame(owner.frameAt(event.clientX - element.getBoundingClientRect().left));
    element.addEventListener("pointerdown", (event) => {
      scrubbing = true;
      element.setPointerCapture(event.pointerId);
      seek(event);
    });
    element.addEventListener("pointermove", (event) => { if (scrubbing) seek(event); });
    element.addEventListener("pointerup", () => { scrubbing = false; });
  }
  window.addEventListener("resize", invalidate);

  // Start where the address asks: #frame=N&joint=NAME&layout=side.
  const asked = new URLSearchParams(location.hash.slice(1));
  if (asked.has("frame")) state.frame = Math.max(0, Math.min(last, Number(asked.get("frame")) | 0));
  if (asked.get("frame") === "worst") state.frame = meta.worst.frame;
  if (asked.has("joint")) {
    const named = meta.joints.findIndex((j) => j.name === asked.get("joint"));
    if (named >= 0) state.selected = named;
  }
  if (asked.get("layout") === "side") setLayout("side");
  playClock = state.frame * period;
  draw();

  document.documentElement.dataset.loadMilliseconds = performance.now().toFixed(1);
  window.zentanimPreview = {
    ready: true,
    problems,
    // From the start of the page's navigation to its first drawing.
    loadMilliseconds: performance.now(),
    dataBytes: data.byteSize,
    frame: () => state.frame,
    playing: () => state.playing,
    selectedJoint: () => state.selected,
    setFrame: (frame) => { setFrame(frame); draw(); },
    selectJoint: (joint) => { selectJoint(joint); draw(); },
    setLayout: (layout) => { setLayout(layout); draw(); },
    play,
    pause,
    drawNow: draw,
    lastDrawing: () => view.lastDrawing,
    jointScreenPosition: (joint, skeleton) => view.screenPosition(joint, skeleton),
  };
})();

function escapeHtml(text) {
  return String(text).replace(/[&<>"']/g, (c) => ({ "&": "&amp;", "<": "&lt;", ">": "&gt;", '"': "&quot;", "'": "&#39;" })[c]);
}
