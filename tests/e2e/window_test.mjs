// The real program under Xvfb, driven through WebKitWebDriver.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import { Session } from './webdriver.mjs';

let session;
before(async () => {
  session = await Session.start();
});
after(async () => {
  await session?.close();
});

test('the page shell is titled Tavro Desktop; the window has a 980 x 701 content area, centred', async () => {
  // The driver reads the document's title; the window's own title is the context's.
  assert.equal(await session.get('/title'), 'Tavro Desktop');
  const rect = await session.get('/window/rect');
  assert.equal(rect.width, 980);
  assert.equal(rect.height, 701);
  const screen = await session.execute('return [screen.width, screen.height];');
  assert.ok(Math.abs(rect.x - (screen[0] - 980) / 2) <= 1, `x ${rect.x}`);
  assert.ok(Math.abs(rect.y - (screen[1] - 701) / 2) <= 1, `y ${rect.y}`);
});

test('the page is zoomed to 0.75: about 1307 x 935 CSS pixels', async () => {
  const [width, height] = await session.execute('return [innerWidth, innerHeight];');
  assert.ok(Math.abs(width - 980 / 0.75) < 1.5, `width ${width}`);
  assert.ok(Math.abs(height - 701 / 0.75) < 1.5, `height ${height}`);
});

test('the bridge is there and the page is served from the program', async () => {
  assert.equal(await session.execute('return window.__TAVRO__.isDesktop;'), true);
  assert.match(await session.get('/url'), /^tavro:\/\/localhost\//);
});

test('an unknown command rejects with a plain string', async () => {
  const outcome = await session.execute(`
    try { await window.__TAVRO__.invoke('no_such_command', {}); return 'resolved'; }
    catch (error) { return [typeof error, error]; }`);
  assert.deepEqual(outcome, ['string', 'command no_such_command not found']);
});

test('a missing argument rejects with an argument error naming it', async () => {
  const outcome = await session.execute(`
    try { await window.__TAVRO__.invoke('local_command', { payload: {} }); return 'resolved'; }
    catch (error) { return [typeof error, error]; }`);
  assert.deepEqual(outcome, [
    'string',
    'invalid args `operation` for command `local_command`: missing required key operation',
  ]);
});

test('a channel delivers its messages in order before the answer', async () => {
  const outcome = await session.execute(`
    const channel = new window.__TAVRO__.Channel();
    const seen = [];
    channel.onmessage = (message) => seen.push(message.index);
    const answer = await window.__TAVRO__.invoke('test_progress', { count: 200, progress: channel });
    return { answer, count: seen.length, ordered: seen.every((value, i) => value === i) };`);
  assert.deepEqual(outcome, { answer: { sent: 200 }, count: 200, ordered: true });
});

test('navigation away from the page is refused', async () => {
  const before = await session.get('/url');
  await session.execute(`location.href = 'https://127.0.0.1:9/elsewhere'; await new Promise(r => setTimeout(r, 500));`);
  assert.equal(await session.get('/url'), before);
  const opened = await session.execute(`return window.open('https://127.0.0.1:9/popup') === null;`);
  assert.equal(opened, true);
});

test('the policy refuses a fetch to any https address; a data image loads', async () => {
  const fetched = await session.execute(`
    try { await fetch('https://127.0.0.1:9/'); return 'fetched'; } catch (error) { return 'refused'; }`);
  assert.equal(fetched, 'refused');
  const image = await session.execute(`
    const img = new Image();
    const loaded = new Promise((resolve) => { img.onload = () => resolve(true); img.onerror = () => resolve(false); });
    img.src = 'data:image/gif;base64,R0lGODlhAQABAAAAACw=';
    return loaded;`);
  assert.equal(image, true);
});
