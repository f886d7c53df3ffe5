// The real page in the real window: it comes up under the program's own policy with
// its font and images, keeps what it stores across a restart, and sees a gateway
// rejection as the plain text that the page's error reading expects.
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, test } from 'node:test';

import { Session } from './webdriver.mjs';

const home = mkdtempSync(join(tmpdir(), 'tavro-page-'));
after(() => rmSync(home, { recursive: true, force: true }));

async function rendered(session) {
  await session.execute(`
    for (let i = 0; i < 100 && !document.querySelector('.auth-screen'); i++) await new Promise((r) => setTimeout(r, 50));
    if (!document.querySelector('.auth-screen')) throw new Error('the page did not reach its sign-in screen');`);
}

test('the page comes up under the real policy with its font, sheet, styles and images', async () => {
  const session = await Session.start({ home });
  try {
    await rendered(session);
    const outcome = await session.execute(`
      const refused = [];
      document.addEventListener('securitypolicyviolation', (e) => refused.push(e.violatedDirective + ' ' + e.blockedURI));
      const faces = await document.fonts.load('16px "Noto Sans SC"', '连接');
      const keys = ['/assets/tavro-icon.png', '/assets/tavro-logo-dark.png', '/assets/login-backdrop.webp',
        '/assets/login-heading-blank.webp', '/assets/workspace-wallet.webp', '/assets/support-qr.jpg',
        '/assets/agents/desktop-claude.png', '/assets/agents/desktop-codex.png', '/assets/agents/workbuddy.png',
        '/assets/agents/deepseek-harness.png'];
      const images = await Promise.all(keys.map((key) => new Promise((resolve) => {
        const image = new Image();
        image.onload = () => resolve(image.naturalWidth > 0);
        image.onerror = () => resolve(key + ' failed');
        image.src = key;
      })));
      const root = getComputedStyle(document.documentElement);
      return {
        font: faces.map((face) => face.family.replace(/"/g, '') + ' ' + face.status),
        images: images.filter((loaded) => loaded !== true),
        sheet: getComputedStyle(document.querySelector('.auth-screen')).display,
        inlineStyles: root.getPropertyValue('--mui-palette-primary-main').trim().toLowerCase(),
        brand: document.querySelector('.auth-hero img').naturalWidth,
        refused,
      };`);
    assert.deepEqual(outcome, {
      font: ['Noto Sans SC loaded'],
      images: [],
      sheet: 'grid',
      inlineStyles: '#5478ff',
      brand: 1140,
      refused: [],
    });
  } finally {
    await session.close();
  }
});

test('what the page stores survives a restart of the program', async () => {
  const first = await Session.start({ home });
  try {
    await rendered(first);
    await first.execute(`localStorage.setItem('tavro.language', 'en');`);
  } finally {
    await first.close();
  }
  const second = await Session.start({ home });
  try {
    await rendered(second);
    assert.equal(await second.execute(`return localStorage.getItem('tavro.language');`), 'en');
  } finally {
    await second.close();
  }
});

test('a gateway rejection reaches the page as the plain JSON text of the error', async () => {
  const session = await Session.start({ home });
  try {
    const outcome = await session.invoke('gateway_request', { operation: 'balance', payload: {} });
    assert.equal(outcome.type, 'string');
    assert.deepEqual(JSON.parse(outcome.error), { code: '401', message: 'Login required', status: 401 });
  } finally {
    await session.close();
  }
});
