"use strict";
// The clip's data as the check wrote it into the page: a JSON description
// and one base64 block of little-endian 8- and 16-bit arrays. Source values
// are unsigned steps of their range (65535: not finite); compiled values
// signed steps of their difference from the source (-32768: not finite).

const U16_NOT_FINITE = 65535;
const I16_NOT_FINITE = -32768;

function decodeBase64(text) {
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; ++i) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

const LITTLE_ENDIAN = new Uint16Array(new Uint8Array([1, 0]).buffer)[0] === 1;

// A typed array over the block (copied through a DataView on a big-endian
// machine).
function arrayOf(bytes, ref) {
  const types = { u8: [Uint8Array, "getUint8"], u16: [Uint16Array, "getUint16"], i16: [Int16Array, "getInt16"] };
  const [Type, getter] = types[ref.type];
  if (ref.offset + ref.count * Type.BYTES_PER_ELEMENT > bytes.length) throw new Error("the page's data is cut short");
  if (LITTLE_ENDIAN) return new Type(bytes.buffer, bytes.byteOffset + ref.offset, ref.count);
  const view = new DataView(bytes.buffer, bytes.byteOffset + ref.offset, ref.count * Type.BYTES_PER_ELEMENT);
  const out = new Type(ref.count);
  for (let i = 0; i < ref.count; ++i) out[i] = view[getter](i * Type.BYTES_PER_ELEMENT, true);
  return out;
}

// Source and compiled values of `components` per item as floats; without
// differences the compiled values are the source's.
function dequantize(source, delta, components, low, step, deltaStep) {
  const count = source.length;
  const a = new Float32Array(count);
  const b = new Float32Array(count);
  for (let i = 0; i < count; ++i) {
    const c = i % components;
    const s = source[i] === U16_NOT_FINITE ? NaN : low[c] + source[i] * step[c];
    a[i] = s;
    const d = delta ? delta[i] : 0;
    b[i] = d === I16_NOT_FINITE ? NaN : (Number.isNaN(s) ? 0 : s) + d * deltaStep[c];
  }
  return [a, b];
}

// Everything the page shows, decoded. Curves are decoded when a joint is
// first shown.
function loadPreviewData() {
  const meta = JSON.parse(document.getElementById("zentanim-data").textContent);
  if (meta.format !== 1) throw new Error("this page was written in a format this script does not read");
  const bytes = decodeBase64(document.getElementById("zentanim-blob").textContent.trim());
  const frames = meta.frames;
  const joints = meta.joints.length;

  const p = meta.positions;
  const [sourcePositions, compiledPositions] = dequantize(arrayOf(bytes, p.source), p.delta && arrayOf(bytes, p.delta), 3,
                                                          p.low, p.step, [p.deltaStep, p.deltaStep, p.deltaStep]);
  const errorSteps = arrayOf(bytes, meta.errors.data);
  const errors = new Float32Array(errorSteps.length);  // [joint * frames + frame]
  for (let i = 0; i < errorSteps.length; ++i)
    errors[i] = errorSteps[i] === U16_NOT_FINITE ? Infinity : errorSteps[i] * meta.errors.step;

  const curveCache = new Map();
  function curvesOf(joint) {
    if (curveCache.has(joint)) return curveCache.get(joint);
    const kinds = meta.curves[joint].map((channel, kind) => {
      const components = kind === 0 ? 4 : 3;
      const keyBits = arrayOf(bytes, channel.keys);
      let source, compiled;
      if (channel.constant) {
        source = new Float32Array(frames * components);
        compiled = new Float32Array(frames * components);
        for (let f = 0; f < frames; ++f)
          for (let c = 0; c < components; ++c) {
            source[f * components + c] = channel.constant.source[c] ?? NaN;
            compiled[f * components + c] = channel.constant.compiled[c] ?? NaN;
          }
      } else {
        [source, compiled] = dequantize(arrayOf(bytes, channel.source), channel.delta && arrayOf(bytes, channel.delta), components,
                                        channel.low, channel.step, channel.deltaStep);
      }
      const kept = new Uint8Array(frames);
      let keys = 0;
      for (let f = 0; f < frames; ++f) {
        kept[f] = (keyBits[f >> 3] >> (f & 7)) & 1;
        keys += kept[f];
      }
      return { components, animated: channel.animated, constant: !!channel.constant, source, compiled, keys, kept };
    });
    curveCache.set(joint, kinds);
    return kinds;
  }

  // Joints worst first by their largest object-space error.
  const worstFirst = [...Array(joints).keys()].sort((a, b) => {
    const ea = errorMax(meta.joints[a]), eb = errorMax(meta.joints[b]);
    return eb - ea || a - b;
  });

  return { meta, frames, joints, sourcePositions, compiledPositions, errors, curvesOf, worstFirst,
           byteSize: bytes.length };
}

function errorMax(joint) {
  if (!joint.object) return 0;
  return joint.object.max === null ? Infinity : joint.object.max;
}
