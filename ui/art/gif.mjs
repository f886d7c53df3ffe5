// A small GIF89a encoder for the two carried animations: each frame with its own 256-colour
// table (the fading ring gives more tones over all frames than one table holds),
// LZW-compressed, looping forever. The browser's canvas has
// no GIF encoder, so the frames come out as RGBA pixels and are packed here.

import { indexer, paletteOf } from './palette.mjs';

// Variable-width LZW as GIF decoders expect it: 8-bit symbols, codes grow from 9 to 12 bits,
// and a clear code when the table is full.
function lzw(indices) {
  const clear = 256, end = 257;
  const bytes = [];
  let bits = 0, bitCount = 0, size = 9, next = 258;
  let table = new Map();
  const emit = (code) => {
    bits |= code << bitCount;
    bitCount += size;
    while (bitCount >= 8) {
      bytes.push(bits & 0xff);
      bits >>>= 8;
      bitCount -= 8;
    }
  };
  emit(clear);
  let prefix = indices[0];
  for (let i = 1; i < indices.length; i++) {
    const k = indices[i];
    const key = prefix * 256 + k;
    const known = table.get(key);
    if (known !== undefined) {
      prefix = known;
      continue;
    }
    emit(prefix);
    if (next === 4096) {
      emit(clear);
      table = new Map();
      next = 258;
      size = 9;
    } else {
      if (next >= 1 << size) size++;
      table.set(key, next++);
    }
    prefix = k;
  }
  emit(prefix);
  emit(end);
  if (bitCount > 0) bytes.push(bits & 0xff);
  return Buffer.from(bytes);
}

function subBlocks(data) {
  const parts = [];
  for (let i = 0; i < data.length; i += 255) {
    const chunk = data.subarray(i, i + 255);
    parts.push(Buffer.from([chunk.length]), chunk);
  }
  parts.push(Buffer.from([0]));
  return Buffer.concat(parts);
}

function u16(n) {
  return Buffer.from([n & 0xff, n >> 8]);
}

function colourTable(frame) {
  const palette = paletteOf([frame]);
  while (palette.length < 256) palette.push([0, 0, 0, 255]);
  return palette;
}

export function encodeGif(frames, width, height, delayCentiseconds) {
  const parts = [
    Buffer.from('GIF89a', 'latin1'),
    u16(width),
    u16(height),
    Buffer.from([0x70, 0, 0]), // no global colour table; 8 bits per primary
    Buffer.from([0x21, 0xff, 0x0b, ...Buffer.from('NETSCAPE2.0', 'latin1'), 0x03, 0x01, 0x00, 0x00, 0x00]),
  ];
  for (const rgba of frames) {
    const palette = colourTable(rgba);
    const indexOf = indexer(palette);
    const indices = new Uint8Array(width * height);
    for (let p = 0; p < indices.length; p++) indices[p] = indexOf(rgba, 4 * p);
    parts.push(Buffer.from([0x21, 0xf9, 0x04, 0x04]), u16(delayCentiseconds), Buffer.from([0, 0]));
    parts.push(Buffer.from([0x2c]), u16(0), u16(0), u16(width), u16(height), Buffer.from([0x87]));
    parts.push(Buffer.from(palette.flatMap(([r, g, b]) => [r, g, b])));
    parts.push(Buffer.from([8]), subBlocks(lzw(indices)));
  }
  parts.push(Buffer.from([0x3b]));
  return Buffer.concat(parts);
}
