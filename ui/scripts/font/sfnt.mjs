// Reads and writes the table container of a TrueType font: a map from table tag to bytes.

export function readSfnt(bytes) {
  const buf = Buffer.from(bytes);
  const numTables = buf.readUInt16BE(4);
  const tables = new Map();
  for (let i = 0; i < numTables; i++) {
    const record = 12 + 16 * i;
    const tag = buf.toString('latin1', record, record + 4);
    const offset = buf.readUInt32BE(record + 8);
    const length = buf.readUInt32BE(record + 12);
    tables.set(tag, buf.subarray(offset, offset + length));
  }
  return tables;
}

function checksum(buf) {
  let sum = 0;
  const padded = pad4(buf);
  for (let i = 0; i < padded.length; i += 4) sum = (sum + padded.readUInt32BE(i)) >>> 0;
  return sum;
}

export function pad4(buf) {
  const rest = buf.length % 4;
  return rest === 0 ? buf : Buffer.concat([buf, Buffer.alloc(4 - rest)]);
}

export function writeSfnt(tables) {
  const tags = [...tables.keys()].sort();
  const numTables = tags.length;
  const entrySelector = Math.floor(Math.log2(numTables));
  const searchRange = 16 * 2 ** entrySelector;
  const header = Buffer.alloc(12 + 16 * numTables);
  header.writeUInt32BE(0x00010000, 0);
  header.writeUInt16BE(numTables, 4);
  header.writeUInt16BE(searchRange, 6);
  header.writeUInt16BE(entrySelector, 8);
  header.writeUInt16BE(numTables * 16 - searchRange, 10);

  const head = Buffer.from(tables.get('head'));
  head.writeUInt32BE(0, 8); // checkSumAdjustment is computed over the whole file last
  const bodies = [];
  let offset = header.length;
  tags.forEach((tag, i) => {
    const body = tag === 'head' ? head : tables.get(tag);
    const record = 12 + 16 * i;
    header.write(tag, record, 'latin1');
    header.writeUInt32BE(checksum(body), record + 4);
    header.writeUInt32BE(offset, record + 8);
    header.writeUInt32BE(body.length, record + 12);
    bodies.push(pad4(body));
    offset += pad4(body).length;
  });
  const font = Buffer.concat([header, ...bodies]);
  const headOffset = header.readUInt32BE(12 + 16 * tags.indexOf('head') + 8);
  font.writeUInt32BE((0xb1b0afba - checksum(font)) >>> 0, headOffset + 8);
  return font;
}
