// The real program under Xvfb, driven through WebKitWebDriver.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import { Session } from './webdriver.mjs';
import { offeredFunctions, sizeLimits, windowId, xdotool } from './x11_window.mjs';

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

test('the window cannot be resized or maximized; it can be moved, minimized and closed', async () => {
  const id = windowId('Tavro');
  assert.deepEqual(offeredFunctions(id).sort(), ['close', 'minimize', 'move']);
  assert.deepEqual(sizeLimits(id), { minimum: [980, 701], maximum: [980, 701] });
});

test('Ctrl with plus, minus, zero or the wheel leaves the zoom at 0.75', async () => {
  const id = windowId('Tavro');
  await session.execute(`
    window.__input = [];
    addEventListener('keydown', (e) => { if (e.ctrlKey && '+=-0'.includes(e.key)) window.__input.push(e.key); });
    addEventListener('wheel', (e) => { if (e.ctrlKey) window.__input.push(e.deltaY < 0 ? 'wheel-up' : 'wheel-down'); });`);
  const zoomedWidth = () => session.execute('return innerWidth;');
  const before = await zoomedWidth();
  xdotool('windowfocus', '--sync', id);
  xdotool('mousemove', '--window', id, '490', '350');
  xdotool('key', '--clearmodifiers', 'ctrl+plus', 'ctrl+equal', 'ctrl+KP_Add', 'ctrl+minus', 'ctrl+KP_Subtract',
    'ctrl+0', 'ctrl+KP_0');
  xdotool('keydown', 'ctrl', 'click', '4', 'click', '4', 'click', '5', 'keyup', 'ctrl');
  // The events reached the page with Ctrl held, so they went through the window.
  const deadline = Date.now() + 5000;
  let seen = [];
  while (Date.now() < deadline && seen.length < 10) {
    seen = await session.execute('return window.__input;');
    if (seen.length < 10) await new Promise((r) => setTimeout(r, 100));
  }
  assert.deepEqual(seen, ['+', '=', '+', '-', '-', '0', '0', 'wheel-up', 'wheel-up', 'wheel-down']);
  assert.equal(await zoomedWidth(), before);
  assert.ok(Math.abs(before - 980 / 0.75) < 1.5, `width ${before}`);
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
