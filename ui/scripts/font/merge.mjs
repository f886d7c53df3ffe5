// Joins TrueType variable fonts that are all cut from one source font (same axes, same
// design) into one font. The source package ships the font only in unicode-range slices,
// while the page loads one file, so the glyphs of the slices it needs are put back together.
//
// The first part gives every table that is not indexed by glyph (names, axes, OS/2, layout);
// its glyphs keep their ids, so its layout tables (kerning of the Latin letters) stay valid.
// The glyphs of the other parts follow it, each without its own .notdef. The result is meant
// to pass through the subsetter once more, which tidies the tables it rebuilds anyway.

import { pad4 } from './sfnt.mjs';

const TABLES_OF_FIRST_PART = ['OS/2', 'STAT', 'avar', 'fvar', 'gasp', 'name', 'prep', 'BASE', 'GDEF', 'GPOS', 'GSUB'];

export function mergeFonts(parts) {
  const layout = glyphLayout(parts);
  const first = parts[0];
  const merged = new Map();
  for (const tag of TABLES_OF_FIRST_PART) if (first.has(tag)) merged.set(tag, first.get(tag));

  const { glyf, loca } = mergeGlyf(parts, layout);
  merged.set('glyf', glyf);
  merged.set('loca', loca);
  merged.set('hmtx', mergeHmtx(parts, layout));
  merged.set('hhea', mergeHhea(parts, layout.total));
  merged.set('maxp', mergeMaxp(parts, layout.total));
  merged.set('head', mergeHead(parts));
  merged.set('post', postWithoutNames(first.get('post')));
  merged.set('cmap', writeCmap(mergeCmaps(parts, layout)));
  if (parts.every((p) => p.has('gvar'))) merged.set('gvar', mergeGvar(parts, layout));
  if (parts.every((p) => p.has('HVAR'))) merged.set('HVAR', mergeHvar(parts, layout));
  return merged;
}

// Where each part's glyphs land: glyph 0 of every part is the shared .notdef.
function glyphLayout(parts) {
  const counts = parts.map((p) => p.get('maxp').readUInt16BE(4));
  const bases = [];
  let total = counts[0];
  for (let i = 0; i < parts.length; i++) {
    bases.push(i === 0 ? 0 : total - 1);
    if (i > 0) total += counts[i] - 1;
  }
  const newId = (part, gid) => (gid === 0 ? 0 : bases[part] + gid);
  // Every merged glyph with the part and old id it comes from, in the new order.
  const sources = [];
  parts.forEach((_, part) => {
    for (let gid = part === 0 ? 0 : 1; gid < counts[part]; gid++) sources.push({ part, gid });
  });
  return { counts, newId, sources, total };
}

function locaOffsets(part) {
  const longForm = part.get('head').readInt16BE(50) === 1;
  const loca = part.get('loca');
  const count = part.get('maxp').readUInt16BE(4) + 1;
  const offsets = [];
  for (let i = 0; i < count; i++) offsets.push(longForm ? loca.readUInt32BE(4 * i) : 2 * loca.readUInt16BE(2 * i));
  return offsets;
}

function mergeGlyf(parts, layout) {
  const offsets = parts.map(locaOffsets);
  const glyphs = layout.sources.map(({ part, gid }) => {
    const data = Buffer.from(parts[part].get('glyf').subarray(offsets[part][gid], offsets[part][gid + 1]));
    if (data.length > 0 && data.readInt16BE(0) < 0) renumberComponents(data, (g) => layout.newId(part, g));
    return pad4(data);
  });
  const loca = Buffer.alloc(4 * (glyphs.length + 1));
  let at = 0;
  glyphs.forEach((g, i) => {
    loca.writeUInt32BE(at, 4 * i);
    at += g.length;
  });
  loca.writeUInt32BE(at, 4 * glyphs.length);
  return { glyf: Buffer.concat(glyphs), loca };
}

// A composite glyph names its components by glyph id; those ids move with the merge.
function renumberComponents(data, newId) {
  const ARGS_ARE_WORDS = 0x0001, HAS_SCALE = 0x0008, MORE = 0x0020, HAS_XY_SCALE = 0x0040, HAS_2X2 = 0x0080;
  let at = 10;
  for (;;) {
    const flags = data.readUInt16BE(at);
    data.writeUInt16BE(newId(data.readUInt16BE(at + 2)), at + 2);
    at += 4 + (flags & ARGS_ARE_WORDS ? 4 : 2);
    if (flags & HAS_SCALE) at += 2;
    else if (flags & HAS_XY_SCALE) at += 4;
    else if (flags & HAS_2X2) at += 8;
    if (!(flags & MORE)) return;
  }
}

function horizontalMetric(part, gid) {
  const longCount = part.get('hhea').readUInt16BE(34);
  const hmtx = part.get('hmtx');
  if (gid < longCount) return { advance: hmtx.readUInt16BE(4 * gid), lsb: hmtx.readInt16BE(4 * gid + 2) };
  return { advance: hmtx.readUInt16BE(4 * (longCount - 1)), lsb: hmtx.readInt16BE(4 * longCount + 2 * (gid - longCount)) };
}

function mergeHmtx(parts, layout) {
  const hmtx = Buffer.alloc(4 * layout.total);
  layout.sources.forEach(({ part, gid }, i) => {
    const { advance, lsb } = horizontalMetric(parts[part], gid);
    hmtx.writeUInt16BE(advance, 4 * i);
    hmtx.writeInt16BE(lsb, 4 * i + 2);
  });
  return hmtx;
}

function mergeHhea(parts, total) {
  const hhea = Buffer.from(parts[0].get('hhea'));
  const all = (offset, read) => parts.map((p) => p.get('hhea')[read](offset));
  hhea.writeUInt16BE(Math.max(...all(10, 'readUInt16BE')), 10); // advanceWidthMax
  hhea.writeInt16BE(Math.min(...all(12, 'readInt16BE')), 12); // minLeftSideBearing
  hhea.writeInt16BE(Math.min(...all(14, 'readInt16BE')), 14); // minRightSideBearing
  hhea.writeInt16BE(Math.max(...all(16, 'readInt16BE')), 16); // xMaxExtent
  hhea.writeUInt16BE(total, 34);
  return hhea;
}

// Every field after numGlyphs is a maximum over the glyphs, so the maximum over the parts holds.
function mergeMaxp(parts, total) {
  const maxp = Buffer.from(parts[0].get('maxp'));
  for (let at = 6; at + 2 <= maxp.length; at += 2) {
    maxp.writeUInt16BE(Math.max(...parts.map((p) => p.get('maxp').readUInt16BE(at))), at);
  }
  maxp.writeUInt16BE(total, 4);
  return maxp;
}

function mergeHead(parts) {
  const head = Buffer.from(parts[0].get('head'));
  const all = (offset) => parts.map((p) => p.get('head').readInt16BE(offset));
  head.writeInt16BE(Math.min(...all(36)), 36);
  head.writeInt16BE(Math.min(...all(38)), 38);
  head.writeInt16BE(Math.max(...all(40)), 40);
  head.writeInt16BE(Math.max(...all(42)), 42);
  head.writeInt16BE(1, 50); // long loca offsets
  return head;
}

function postWithoutNames(post) {
  const out = Buffer.from(post.subarray(0, 32));
  out.writeUInt32BE(0x00030000, 0);
  return out;
}

// Character to glyph id, from the format 12 subtable when there is one, else format 4.
export function readCmap(cmap) {
  const subtables = [];
  for (let i = 0; i < cmap.readUInt16BE(2); i++) {
    const offset = cmap.readUInt32BE(4 + 8 * i + 4);
    subtables.push({ offset, format: cmap.readUInt16BE(offset) });
  }
  const map = new Map();
  const format12 = subtables.find((s) => s.format === 12);
  if (format12) {
    const t = cmap.subarray(format12.offset);
    for (let g = 0; g < t.readUInt32BE(12); g++) {
      const [start, end, glyph] = [0, 4, 8].map((o) => t.readUInt32BE(16 + 12 * g + o));
      for (let c = start; c <= end; c++) map.set(c, glyph + c - start);
    }
    return map;
  }
  const format4 = subtables.find((s) => s.format === 4);
  if (!format4) throw new Error('font_subset: Font has no Unicode character map.');
  const t = cmap.subarray(format4.offset);
  const segments = t.readUInt16BE(6) / 2;
  const ends = 14, starts = 16 + 2 * segments, deltas = starts + 2 * segments, ranges = deltas + 2 * segments;
  for (let s = 0; s < segments; s++) {
    const start = t.readUInt16BE(starts + 2 * s), end = t.readUInt16BE(ends + 2 * s);
    const delta = t.readInt16BE(deltas + 2 * s), range = t.readUInt16BE(ranges + 2 * s);
    for (let c = start; c <= end && c !== 0xffff; c++) {
      const raw = range === 0 ? c : t.readUInt16BE(ranges + 2 * s + range + 2 * (c - start));
      const glyph = range !== 0 && raw === 0 ? 0 : (raw + delta) & 0xffff;
      if (glyph !== 0) map.set(c, glyph);
    }
  }
  return map;
}

function mergeCmaps(parts, layout) {
  const merged = new Map();
  parts.forEach((p, part) => {
    for (const [c, gid] of readCmap(p.get('cmap'))) if (!merged.has(c)) merged.set(c, layout.newId(part, gid));
  });
  return merged;
}

// One segment per character: plain to write; the subsetter packs it afterwards.
function writeCmap(map) {
  const chars = [...map.keys()].sort((a, b) => a - b);
  const bmp = chars.filter((c) => c < 0xffff);
  const segments = bmp.length + 1;
  const f4 = Buffer.alloc(16 + 8 * segments);
  f4.writeUInt16BE(4, 0);
  f4.writeUInt16BE(f4.length, 2);
  f4.writeUInt16BE(2 * segments, 6);
  const entrySelector = Math.floor(Math.log2(segments));
  f4.writeUInt16BE(2 * 2 ** entrySelector, 8);
  f4.writeUInt16BE(entrySelector, 10);
  f4.writeUInt16BE(2 * segments - 2 * 2 ** entrySelector, 12);
  const ends = 14, starts = 16 + 2 * segments, deltas = starts + 2 * segments;
  [...bmp, 0xffff].forEach((c, s) => {
    f4.writeUInt16BE(c, ends + 2 * s);
    f4.writeUInt16BE(c, starts + 2 * s);
    f4.writeUInt16BE(c === 0xffff ? 1 : (map.get(c) - c) & 0xffff, deltas + 2 * s);
  });
  const f12 = Buffer.alloc(16 + 12 * chars.length);
  f12.writeUInt16BE(12, 0);
  f12.writeUInt32BE(f12.length, 4);
  f12.writeUInt32BE(chars.length, 12);
  chars.forEach((c, g) => {
    f12.writeUInt32BE(c, 16 + 12 * g);
    f12.writeUInt32BE(c, 20 + 12 * g);
    f12.writeUInt32BE(map.get(c), 24 + 12 * g);
  });
  const header = Buffer.alloc(4 + 8 * 3);
  header.writeUInt16BE(3, 2);
  const records = [[0, 3, header.length], [3, 1, header.length], [3, 10, header.length + f4.length]];
  records.forEach(([platform, encoding, offset], i) => {
    header.writeUInt16BE(platform, 4 + 8 * i);
    header.writeUInt16BE(encoding, 6 + 8 * i);
    header.writeUInt32BE(offset, 8 + 8 * i);
  });
  return Buffer.concat([header, f4, f12]);
}

function readGvar(gvar) {
  const axisCount = gvar.readUInt16BE(4);
  const sharedCount = gvar.readUInt16BE(6);
  const sharedOffset = gvar.readUInt32BE(8);
  const glyphCount = gvar.readUInt16BE(12);
  const longOffsets = (gvar.readUInt16BE(14) & 1) === 1;
  const dataStart = gvar.readUInt32BE(16);
  const tupleSize = 2 * axisCount;
  const shared = [];
  for (let i = 0; i < sharedCount; i++) {
    shared.push(gvar.toString('hex', sharedOffset + tupleSize * i, sharedOffset + tupleSize * (i + 1)));
  }
  const offset = (i) => (longOffsets ? gvar.readUInt32BE(20 + 4 * i) : 2 * gvar.readUInt16BE(20 + 2 * i));
  const glyph = (gid) => gvar.subarray(dataStart + offset(gid), dataStart + offset(gid + 1));
  return { axisCount, shared, glyphCount, glyph };
}

// The variation data of a glyph may point into its font's shared peak tuples; the merged
// font has one list of them, so those indices are rewritten. Header sizes do not change.
function remapSharedTuples(data, axisCount, remap) {
  const EMBEDDED_PEAK = 0x8000, INTERMEDIATE = 0x4000, INDEX_MASK = 0x0fff;
  const count = data.readUInt16BE(0) & 0x0fff;
  let at = 4;
  for (let t = 0; t < count; t++) {
    const tupleIndex = data.readUInt16BE(at + 2);
    if (!(tupleIndex & EMBEDDED_PEAK)) {
      data.writeUInt16BE((tupleIndex & ~INDEX_MASK) | remap[tupleIndex & INDEX_MASK], at + 2);
    }
    at += 4 + (tupleIndex & EMBEDDED_PEAK ? 2 * axisCount : 0) + (tupleIndex & INTERMEDIATE ? 4 * axisCount : 0);
  }
}

function mergeGvar(parts, layout) {
  const sources = parts.map((p) => readGvar(p.get('gvar')));
  const axisCount = sources[0].axisCount;
  const shared = [];
  const remaps = sources.map((s) =>
    s.shared.map((tuple) => {
      if (!shared.includes(tuple)) shared.push(tuple);
      return shared.indexOf(tuple);
    }),
  );
  if (shared.length > 0x0fff) throw new Error('font_subset: Too many shared variation tuples.');
  const glyphs = layout.sources.map(({ part, gid }) => {
    const data = Buffer.from(sources[part].glyph(gid));
    if (data.length > 0) remapSharedTuples(data, axisCount, remaps[part]);
    return data;
  });
  const header = Buffer.alloc(20 + 4 * (glyphs.length + 1));
  const sharedBytes = Buffer.from(shared.join(''), 'hex');
  header.writeUInt16BE(1, 0);
  header.writeUInt16BE(axisCount, 4);
  header.writeUInt16BE(shared.length, 6);
  header.writeUInt32BE(header.length, 8);
  header.writeUInt16BE(glyphs.length, 12);
  header.writeUInt16BE(1, 14); // long offsets
  header.writeUInt32BE(header.length + sharedBytes.length, 16);
  let at = 0;
  glyphs.forEach((g, i) => {
    header.writeUInt32BE(at, 20 + 4 * i);
    at += g.length;
  });
  header.writeUInt32BE(at, 20 + 4 * glyphs.length);
  return Buffer.concat([header, sharedBytes, ...glyphs]);
}

function readItemVariationStore(store) {
  const regionList = store.subarray(store.readUInt32BE(2));
  const axisCount = regionList.readUInt16BE(0);
  const regionSize = 6 * axisCount;
  const regions = [];
  for (let r = 0; r < regionList.readUInt16BE(2); r++) {
    regions.push(regionList.toString('hex', 4 + regionSize * r, 4 + regionSize * (r + 1)));
  }
  const subtables = [];
  for (let i = 0; i < store.readUInt16BE(6); i++) {
    const data = store.subarray(store.readUInt32BE(8 + 4 * i));
    const itemCount = data.readUInt16BE(0);
    const wordDeltaCount = data.readUInt16BE(2);
    const regionIndexCount = data.readUInt16BE(4);
    const words = wordDeltaCount & 0x7fff;
    const wide = (wordDeltaCount & 0x8000) !== 0;
    const rowSize = wide ? 4 * words + 2 * (regionIndexCount - words) : 2 * words + (regionIndexCount - words);
    const indexes = [];
    for (let r = 0; r < regionIndexCount; r++) indexes.push(data.readUInt16BE(6 + 2 * r));
    const rowsStart = 6 + 2 * regionIndexCount;
    subtables.push({ itemCount, wordDeltaCount, indexes, rows: data.subarray(rowsStart, rowsStart + rowSize * itemCount) });
  }
  return { axisCount, regions, subtables };
}

function readDeltaSetIndexMap(map) {
  const format = map.readUInt8(0);
  const entryFormat = map.readUInt8(1);
  const count = format === 0 ? map.readUInt16BE(2) : map.readUInt32BE(2);
  const entrySize = ((entryFormat & 0x30) >> 4) + 1;
  const innerBits = (entryFormat & 0x0f) + 1;
  const start = format === 0 ? 4 : 6;
  return (gid) => {
    const at = start + entrySize * Math.min(gid, count - 1);
    let entry = 0;
    for (let b = 0; b < entrySize; b++) entry = entry * 256 + map.readUInt8(at + b);
    return { outer: Math.floor(entry / 2 ** innerBits), inner: entry & (2 ** innerBits - 1) };
  };
}

// The advance variations: one store whose region list is the union of the parts' lists,
// holding every part's delta rows as they were, and a map from merged glyph to its row.
function mergeHvar(parts, layout) {
  const sources = parts.map((p) => {
    const hvar = p.get('HVAR');
    const store = readItemVariationStore(hvar.subarray(hvar.readUInt32BE(4)));
    const mapOffset = hvar.readUInt32BE(8);
    const rowOf = mapOffset ? readDeltaSetIndexMap(hvar.subarray(mapOffset)) : (gid) => ({ outer: 0, inner: gid });
    return { store, rowOf };
  });
  const regions = [];
  const subtables = [];
  const firstSubtable = [];
  for (const { store } of sources) {
    firstSubtable.push(subtables.length);
    for (const sub of store.subtables) {
      const indexes = sub.indexes.map((r) => {
        if (!regions.includes(store.regions[r])) regions.push(store.regions[r]);
        return regions.indexOf(store.regions[r]);
      });
      subtables.push({ ...sub, indexes });
    }
  }
  const storeBytes = writeItemVariationStore(sources[0].store.axisCount, regions, subtables);
  const map = Buffer.alloc(6 + 4 * layout.total);
  map.writeUInt8(1, 0);
  map.writeUInt8(0x3f, 1); // four-byte entries, 16 bits for the inner index
  map.writeUInt32BE(layout.total, 2);
  layout.sources.forEach(({ part, gid }, i) => {
    const { outer, inner } = sources[part].rowOf(gid);
    map.writeUInt32BE(((firstSubtable[part] + outer) << 16 >>> 0) + inner, 6 + 4 * i);
  });
  const header = Buffer.alloc(20);
  header.writeUInt16BE(1, 0);
  header.writeUInt32BE(20, 4);
  header.writeUInt32BE(20 + storeBytes.length, 8);
  return Buffer.concat([header, storeBytes, map]);
}

function writeItemVariationStore(axisCount, regions, subtables) {
  const regionList = Buffer.concat([Buffer.alloc(4), Buffer.from(regions.join(''), 'hex')]);
  regionList.writeUInt16BE(axisCount, 0);
  regionList.writeUInt16BE(regions.length, 2);
  const datas = subtables.map((sub) => {
    const head = Buffer.alloc(6 + 2 * sub.indexes.length);
    head.writeUInt16BE(sub.itemCount, 0);
    head.writeUInt16BE(sub.wordDeltaCount, 2);
    head.writeUInt16BE(sub.indexes.length, 4);
    sub.indexes.forEach((r, i) => head.writeUInt16BE(r, 6 + 2 * i));
    return pad4(Buffer.concat([head, sub.rows]));
  });
  const header = Buffer.alloc(8 + 4 * datas.length);
  header.writeUInt16BE(1, 0);
  header.writeUInt32BE(header.length, 2);
  header.writeUInt16BE(datas.length, 6);
  let at = header.length + pad4(regionList).length;
  datas.forEach((d, i) => {
    header.writeUInt32BE(at, 8 + 4 * i);
    at += d.length;
  });
  return Buffer.concat([header, pad4(regionList), ...datas]);
}
