// Makes the page's images under public/assets/ again: `node art/make-images.mjs` from ui/.
// The drawings (scenes.js) run in Debian's Chromium through Playwright; its canvas
// encodes PNG, WebP and JPEG, gif.mjs packs the animations, and the small SVG marks are
// written as text. The outputs are committed, so the page build never runs this.

import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { dirname, join } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { chromium } from '@playwright/test';
import { encodeGif } from './gif.mjs';
import { encodeIndexedPng } from './png.mjs';

const ART_DIR = dirname(fileURLToPath(import.meta.url));
const ASSETS = join(ART_DIR, '../public/assets');
const CHROMIUM = process.env.CHROMIUM ?? '/usr/bin/chromium';
const require = createRequire(import.meta.url);
const LATIN_FONT = require.resolve('@fontsource-variable/noto-sans-sc/files/noto-sans-sc-latin-wght-normal.woff2');

const RASTERS = [
  { file: 'tavro-icon.png', size: [512, 512], scene: 'icon' },
  { file: 'tavro-logo-dark.png', size: [1140, 191], scene: 'logoDark' },
  { file: 'tavro-logo-white.png', size: [1140, 191], scene: 'logoWhite' },
  { file: 'login-backdrop.webp', size: [1672, 941], scene: 'backdrop', quality: 0.8 },
  { file: 'login-heading-blank.webp', size: [720, 175], scene: 'headingPlate', quality: 0.9 },
  { file: 'workspace-wallet.webp', size: [148, 148], scene: 'wallet', quality: 0.92 },
  { file: 'support-qr.jpg', size: [1254, 1254], scene: 'supportCode', quality: 0.72 },
  { file: 'agents/desktop-claude.png', size: [300, 300], scene: 'agent', args: ['CL', '#ffd3bd', '#f09a7e', '#ffffff'] },
  { file: 'agents/desktop-codex.png', size: [300, 300], scene: 'agent', args: ['CX', '#a9bcff', '#5478FF', '#ffffff'] },
  { file: 'agents/workbuddy.png', size: [300, 300], scene: 'agent', args: ['WB', '#b9eedf', '#4fbda6', '#ffffff'] },
  { file: 'agents/deepseek-harness.png', size: [300, 300], scene: 'agent', args: ['DS', '#b9a8ff', '#6657f0', '#ffffff'] },
  { file: 'agents/deepseek-harness-official.png', size: [300, 300], scene: 'agent', args: ['DS', '#f1f3ff', '#d9e1ff', '#5478FF'] },
  { file: 'agents/cli-claude.png', size: [300, 300], scene: 'terminalAgent', args: ['CL'] },
  { file: 'agents/cli-kimi.png', size: [300, 300], scene: 'terminalAgent', args: ['KC'] },
];

const ANIMATIONS = [
  { file: 'v25-A-login-anim.gif', size: [120, 120], scene: 'loginFrame', frames: 10, delay: 10 },
  { file: 'v25-A-otp-anim.gif', size: [240, 64], scene: 'otpFrame', frames: 7, delay: 30 },
];

const MARKS = [
  { file: 'agents/chatgpt.svg', initials: 'CG', from: '#a9bcff', to: '#5478FF' },
  { file: 'agents/claude.svg', initials: 'CL', from: '#ffd3bd', to: '#f09a7e' },
  { file: 'agents/claude-code.svg', initials: 'CC', from: '#ffc9b8', to: '#e6877a' },
  { file: 'agents/codex.svg', initials: 'CX', from: '#b4c4ff', to: '#6b7dff' },
  { file: 'agents/kimi-code.svg', initials: 'KC', from: '#d6ccff', to: '#8465ff' },
  { file: 'agents/workbuddy-official.svg', initials: 'WB', from: '#b9eedf', to: '#4fbda6' },
];

const MIME = { png: 'image/png', webp: 'image/webp', jpg: 'image/jpeg', gif: 'image/gif' };

function write(file, bytes) {
  const path = join(ASSETS, file);
  mkdirSync(dirname(path), { recursive: true });
  writeFileSync(path, bytes);
}

function markSvg({ initials, from, to }) {
  return `<svg xmlns="http://www.w3.org/2000/svg" width="64" height="64" viewBox="0 0 64 64">
  <defs><linearGradient id="g" x1="0" y1="0" x2="1" y2="1"><stop offset="0" stop-color="${from}"/><stop offset="1" stop-color="${to}"/></linearGradient></defs>
  <rect width="64" height="64" rx="15" fill="url(#g)"/>
  <text x="32" y="40.5" text-anchor="middle" font-family="Noto Sans SC, sans-serif" font-size="23" font-weight="700" fill="#ffffff">${initials}</text>
</svg>
`;
}

async function encoded(page, { scene, size: [w, h], args, type, quality }) {
  const b64 = await page.evaluate(
    ({ scene, w, h, args, type, quality }) => {
      const canvas = document.createElement('canvas');
      canvas.width = w;
      canvas.height = h;
      window.scenes[scene](canvas.getContext('2d'), w, h, args);
      return canvas.toDataURL(type, quality).split(',')[1];
    },
    { scene, w, h, args, type, quality },
  );
  return Buffer.from(b64, 'base64');
}

// RGBA pixels of one drawing per entry of argsList.
async function pixels(page, scene, [w, h], argsList) {
  const encoded = await page.evaluate(
    ({ scene, w, h, argsList }) => {
      const canvas = document.createElement('canvas');
      canvas.width = w;
      canvas.height = h;
      const ctx = canvas.getContext('2d', { willReadFrequently: true });
      return argsList.map((args) => {
        ctx.clearRect(0, 0, w, h);
        ctx.save();
        window.scenes[scene](ctx, w, h, args);
        ctx.restore();
        const data = ctx.getImageData(0, 0, w, h).data;
        let text = '';
        for (let p = 0; p < data.length; p += 0x8000) text += String.fromCharCode(...data.subarray(p, p + 0x8000));
        return btoa(text);
      });
    },
    { scene, w, h, argsList },
  );
  return encoded.map((b64) => new Uint8Array(Buffer.from(b64, 'base64')));
}

// Each written image is decoded again by the browser, which must see the intended size
// (and, for an animation, every frame).
async function verify(page, file, [w, h], frames = 1) {
  const type = MIME[file.split('.').pop()];
  const b64 = readFileSync(join(ASSETS, file)).toString('base64');
  const seen = await page.evaluate(
    async ({ b64, type }) => {
      const bytes = Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
      const decoder = new ImageDecoder({ data: bytes, type });
      await decoder.tracks.ready;
      const { image } = await decoder.decode();
      return { w: image.displayWidth, h: image.displayHeight, frames: decoder.tracks.selectedTrack.frameCount };
    },
    { b64, type },
  );
  if (seen.w !== w || seen.h !== h || seen.frames !== frames) {
    throw new Error(`${file}: decoded as ${seen.w} x ${seen.h} with ${seen.frames} frames`);
  }
}

async function main() {
  const browser = await chromium.launch({ executablePath: CHROMIUM });
  try {
    const page = await browser.newPage();
    // A file: page is a secure context, which the image decoder of the checks needs.
    await page.goto(pathToFileURL(join(ART_DIR, 'scenes.js')).href);
    await page.setContent('<!doctype html><html><body></body></html>');
    await page.addScriptTag({ path: join(ART_DIR, 'scenes.js') });
    await page.evaluate(async (b64) => {
      const face = new FontFace('Art Sans', Uint8Array.from(atob(b64), (c) => c.charCodeAt(0)), { weight: '100 900' });
      document.fonts.add(await face.load());
    }, readFileSync(LATIN_FONT).toString('base64'));

    for (const image of RASTERS) {
      const ext = image.file.split('.').pop();
      if (ext === 'png') {
        const [rgba] = await pixels(page, image.scene, image.size, [image.args]);
        write(image.file, encodeIndexedPng(rgba, ...image.size));
      } else {
        write(image.file, await encoded(page, { ...image, type: MIME[ext] }));
      }
      await verify(page, image.file, image.size);
    }
    for (const anim of ANIMATIONS) {
      const steps = Array.from({ length: anim.frames }, (_, i) => ({ i, n: anim.frames }));
      const frames = await pixels(page, anim.scene, anim.size, steps);
      write(anim.file, encodeGif(frames, ...anim.size, anim.delay));
      await verify(page, anim.file, anim.size, anim.frames);
    }
    for (const mark of MARKS) write(mark.file, markSvg(mark));
  } finally {
    await browser.close();
  }
}

main().catch((error) => {
  console.error(`make-images: ${error.message}`);
  process.exit(1);
});
