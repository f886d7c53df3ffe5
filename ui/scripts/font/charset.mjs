// The characters the page's font must hold: ASCII, Latin-1, the marks the texts use,
// and every character of the dictionaries, so that a text added later is drawn in it too.

import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';

const MARKS = [
  0x2014, // em dash
  0x201c, 0x201d, // curly double quotes
  0x2022, // bullet
  0x2026, // ellipsis
  0x20ac, // euro
  0xffe5, // full-width yen
  0x2192, // right arrow
  0x2205, // empty set
  0x25c7, // white diamond
  0x3001, 0x3002, // ideographic comma and full stop
  0xff08, 0xff09, 0xff0c, 0xff1a, 0xff1b, 0xff1f, // full-width ( ) , : ; ?
];

function range(from, to) {
  return Array.from({ length: to - from + 1 }, (_, i) => from + i);
}

function stringsOf(value) {
  if (typeof value === 'string') return [value];
  if (value && typeof value === 'object') return Object.values(value).flatMap(stringsOf);
  return [];
}

export function dictionaryCharacters(dictionaryDir) {
  let files = [];
  try {
    files = readdirSync(dictionaryDir).filter((f) => f.endsWith('.json'));
  } catch {
    return [];
  }
  const text = files.flatMap((f) => stringsOf(JSON.parse(readFileSync(join(dictionaryDir, f), 'utf8')))).join('');
  // Line breaks and other control characters are never drawn.
  return [...new Set([...text].map((c) => c.codePointAt(0)))].filter((c) => c >= 0x20 && !(c >= 0x7f && c < 0xa0));
}

export function wantedCharacters(dictionaryDir) {
  const all = new Set([...range(0x20, 0x7e), ...range(0xa0, 0xff), ...MARKS, ...dictionaryCharacters(dictionaryDir)]);
  return [...all].sort((a, b) => a - b);
}
