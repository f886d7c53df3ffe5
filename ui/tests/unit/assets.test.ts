// @vitest-environment node
// The page's images and font as the built program carries them: every image at the pixel
// size the styles are laid out for, and a font that keeps its weight axis and holds every
// character of the dictionaries.

import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { dirname, join, relative } from 'node:path';
import { fileURLToPath } from 'node:url';
import { Blob, Face, Font, Variation } from 'harfbuzzjs';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

const UI_DIR = fileURLToPath(new URL('../..', import.meta.url));
const ASSETS = join(UI_DIR, 'public/assets');
const DICTIONARIES = join(UI_DIR, 'src/i18n');

const USED_IMAGES: [string, number, number][] = [
  ['tavro-icon.png', 512, 512],
  ['tavro-logo-dark.png', 1140, 191],
  ['login-backdrop.webp', 1672, 941],
  ['login-heading-blank.webp', 720, 175],
  ['workspace-wallet.webp', 148, 148],
  ['support-qr.jpg', 1254, 1254],
  ['agents/desktop-claude.png', 300, 300],
  ['agents/desktop-codex.png', 300, 300],
  ['agents/workbuddy.png', 300, 300],
  ['agents/deepseek-harness.png', 300, 300],
];

const CARRIED = [
  'tavro-logo-white.png',
  'v25-A-login-anim.gif',
  'v25-A-otp-anim.gif',
  'agents/deepseek-harness-official.png',
  'agents/cli-claude.png',
  'agents/cli-kimi.png',
  'agents/chatgpt.svg',
  'agents/claude.svg',
  'agents/claude-code.svg',
  'agents/codex.svg',
  'agents/kimi-code.svg',
  'agents/workbuddy-official.svg',
  'agents/sources.md',
];

// Width and height from the file's own header.
function pixelSize(bytes: Buffer): [number, number] {
  const text = (from: number, to: number) => bytes.toString('latin1', from, to);
  if (text(1, 4) === 'PNG') return [bytes.readUInt32BE(16), bytes.readUInt32BE(20)];
  if (text(0, 3) === 'GIF') return [bytes.readUInt16LE(6), bytes.readUInt16LE(8)];
  if (text(0, 4) === 'RIFF' && text(8, 12) === 'WEBP') {
    const chunk = text(12, 16);
    if (chunk === 'VP8X') return [1 + bytes.readUIntLE(24, 3), 1 + bytes.readUIntLE(27, 3)];
    if (chunk === 'VP8L') {
      const bits = bytes.readUInt32LE(21);
      return [1 + (bits & 0x3fff), 1 + ((bits >>> 14) & 0x3fff)];
    }
    if (chunk === 'VP8 ') return [bytes.readUInt16LE(26) & 0x3fff, bytes.readUInt16LE(28) & 0x3fff];
  }
  if (bytes[0] === 0xff && bytes[1] === 0xd8) {
    for (let at = 2; at + 9 < bytes.length; at += 2 + bytes.readUInt16BE(at + 2)) {
      const marker = bytes[at + 1];
      const isFrameStart = marker >= 0xc0 && marker <= 0xcf && ![0xc4, 0xc8, 0xcc].includes(marker);
      if (isFrameStart) return [bytes.readUInt16BE(at + 7), bytes.readUInt16BE(at + 5)];
    }
  }
  throw new Error('not a PNG, GIF, WebP or JPEG file');
}

function filesUnder(dir: string): string[] {
  return readdirSync(dir, { withFileTypes: true }).flatMap((entry) =>
    entry.isDirectory() ? filesUnder(join(dir, entry.name)) : [join(dir, entry.name)],
  );
}

function stringsOf(value: unknown): string[] {
  if (typeof value === 'string') return [value];
  if (value && typeof value === 'object') return Object.values(value).flatMap(stringsOf);
  return [];
}

function dictionaryText(): string {
  if (!existsSync(DICTIONARIES)) return '';
  return readdirSync(DICTIONARIES)
    .filter((file) => file.endsWith('.json'))
    .flatMap((file) => stringsOf(JSON.parse(readFileSync(join(DICTIONARIES, file), 'utf8'))))
    .join('');
}

describe('images', () => {
  it.each(USED_IMAGES)('%s is %i x %i pixels', (file, width, height) => {
    expect(pixelSize(readFileSync(join(ASSETS, file)))).toEqual([width, height]);
  });

  it('public/assets holds the used and the carried files and nothing else', () => {
    const present = filesUnder(ASSETS).map((path) => relative(ASSETS, path)).sort();
    expect(present).toEqual([...USED_IMAGES.map(([file]) => file), ...CARRIED].sort());
  });
});

const require = createRequire(import.meta.url);
const wawoff2: { decompress: (data: Buffer) => Promise<Uint8Array> } = require('wawoff2');

// The decoder answers with a view of its own memory, which its next call overwrites: one
// call at a time, and a copy of each answer.
async function openWoff2(bytes: Buffer): Promise<Face> {
  return new Face(new Blob(Uint8Array.from(await wawoff2.decompress(bytes))));
}

function outline(face: Face, weight: number, code: number): string | undefined {
  const font = new Font(face);
  font.setVariations([new Variation('wght', weight)]);
  const glyph = font.nominalGlyph(code);
  return glyph === undefined ? undefined : `${font.glyphHAdvance(glyph)} ${font.glyphToPath(glyph)}`;
}

// The package's unicode-range slices of the source font.
async function sourceSlices(): Promise<Face[]> {
  const dir = dirname(require.resolve('@fontsource-variable/noto-sans-sc/unicode.json'));
  const slices: Face[] = [];
  for (const file of readdirSync(join(dir, 'files')).filter((name) => name.endsWith('-wght-normal.woff2'))) {
    slices.push(await openWoff2(readFileSync(join(dir, 'files', file))));
  }
  return slices;
}

describe('font', () => {
  let woff2: Buffer;
  let face: Face;
  let slices: Face[];
  const outputDir = mkdtempSync(join(tmpdir(), 'tavro-font-'));

  beforeAll(async () => {
    // The font is made from the dictionaries as they are now, as the page build makes it.
    const output = join(outputDir, 'noto-sans-sc-ui.woff2');
    execFileSync(process.execPath, [join(UI_DIR, 'scripts/build-font.mjs'), output]);
    woff2 = readFileSync(output);
    face = await openWoff2(woff2);
    slices = await sourceSlices();
  }, 120_000);

  afterAll(() => rmSync(outputDir, { recursive: true, force: true }));

  it('is WOFF2 with a weight axis from 100 to 900 that changes the outlines and advances', () => {
    expect(woff2.toString('latin1', 0, 4)).toBe('wOF2');
    expect(face.getAxisInfos().wght).toMatchObject({ min: 100, max: 900 });
    const at = (weight: number, text: string) => {
        const font = new Font(face);
      font.setVariations([new Variation('wght', weight)]);
      const glyph = font.nominalGlyph(text.codePointAt(0)!)!;
      return { path: font.glyphToPath(glyph), advance: font.glyphHAdvance(glyph) };
    };
    expect(at(900, '？').path).not.toBe(at(100, '？').path);
    expect(at(900, 'A').advance).toBeGreaterThan(at(100, 'A').advance);
  });

  // A character that the source font lacks is drawn by the next font of the family list.
  it('holds ASCII, Latin-1, the marks the texts use and every dictionary character the source has', () => {
    const wanted = new Set<number>();
    for (let c = 0x20; c <= 0x7e; c++) wanted.add(c);
    for (let c = 0xa0; c <= 0xff; c++) wanted.add(c);
    for (const c of '—“”•…€￥→∅◇、。（），：；？' + dictionaryText()) {
      const code = c.codePointAt(0)!;
      if (code >= 0x20 && !(code >= 0x7f && code < 0xa0)) wanted.add(code);
    }
    const inSource = new Set(slices.flatMap((slice) => [...slice.collectUnicodes()]));
    const held = new Set(face.collectUnicodes());
    const missing = [...wanted].filter((c) => inSource.has(c) && !held.has(c)).map((c) => String.fromCodePoint(c));
    expect(missing).toEqual([]);
  });

  // The font is put together from several slices of the source: each character must keep
  // its source outline and advance at every weight.
  it('draws every character as the source font does, at 100, 650 and 900', () => {
    const differing = [...face.collectUnicodes()].flatMap((code) =>
      [100, 650, 900]
        .filter((weight) => !slices.some((slice) => outline(slice, weight, code) === outline(face, weight, code)))
        .map((weight) => `${String.fromCodePoint(code)} at ${weight}`),
    );
    expect(differing).toEqual([]);
  });
});
