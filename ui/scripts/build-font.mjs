// Makes the page's font: a subset of the variable Noto Sans SC (weight 100 to 900) holding
// the characters of charset.mjs, written where the style sheet takes it from (or to the
// path given as the only argument). It runs before every page build, so the dictionaries'
// characters are always in the font.

import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import subsetFont from 'subset-font';
import { wantedCharacters } from './font/charset.mjs';
import { mergeFonts } from './font/merge.mjs';
import { readSfnt, writeSfnt } from './font/sfnt.mjs';

const UI_DIR = join(dirname(fileURLToPath(import.meta.url)), '..');
const OUTPUT = process.argv[2] ?? join(UI_DIR, 'src/assets/fonts/noto-sans-sc-ui.woff2');
const SOURCE = '@fontsource-variable/noto-sans-sc';
// Name records kept: family, style, version and the rest of 0-6, and the licence texts.
const NAME_IDS = [0, 1, 2, 3, 4, 5, 6, 13, 14];

const require = createRequire(import.meta.url);

function parseUnicodeRange(text) {
  return text.split(',').map((part) => {
    const [from, to] = part.trim().replace(/^U\+/i, '').split('-');
    return [parseInt(from, 16), parseInt(to ?? from, 16)];
  });
}

// The package's slices and the characters each covers; the Latin slice first, since its
// layout tables (kerning) are the ones the merged font keeps.
function sourceSlices() {
  const ranges = JSON.parse(readFileSync(require.resolve(`${SOURCE}/unicode.json`), 'utf8'));
  const slices = Object.entries(ranges).map(([key, range]) => ({
    name: key.replace(/^\[(\d+)\]$/, '$1'),
    ranges: parseUnicodeRange(range),
  }));
  return slices.sort((a, b) => (b.name === 'latin') - (a.name === 'latin'));
}

function sliceFile(slice) {
  return require.resolve(`${SOURCE}/files/noto-sans-sc-${slice.name}-wght-normal.woff2`);
}

async function main() {
  const wanted = wantedCharacters(join(UI_DIR, 'src/i18n'));
  const slices = sourceSlices();
  const bySlice = new Map();
  const missing = [];
  for (const c of wanted) {
    const slice = slices.find((s) => s.ranges.some(([from, to]) => c >= from && c <= to));
    if (!slice) missing.push(c);
    else bySlice.set(slice, [...(bySlice.get(slice) ?? []), c]);
  }
  if (missing.length > 0) {
    const list = missing.map((c) => `U+${c.toString(16).toUpperCase().padStart(4, '0')}`).join(' ');
    console.warn(`build-font: Noto Sans SC has no glyph for ${list}; the next font of the family list draws them.`);
  }

  const parts = [];
  for (const slice of slices.filter((s) => bySlice.has(s))) {
    const text = String.fromCodePoint(...bySlice.get(slice));
    const cut = await subsetFont(readFileSync(sliceFile(slice)), text, { targetFormat: 'truetype', preserveNameIds: NAME_IDS });
    parts.push(readSfnt(cut));
  }
  const merged = writeSfnt(mergeFonts(parts));
  const text = String.fromCodePoint(...wanted.filter((c) => !missing.includes(c)));
  const font = await subsetFont(merged, text, { targetFormat: 'woff2', preserveNameIds: NAME_IDS });
  mkdirSync(dirname(OUTPUT), { recursive: true });
  writeFileSync(OUTPUT, font);
}

main().catch((error) => {
  console.error(`build-font: ${error.message}`);
  process.exit(1);
});
