// The release program as it ships, under the test's own Xvfb display: it starts
// and shows its window, and WebKitWebDriver cannot drive it, switch or not.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';

import { childProcesses, freePort, isRunning, waitForDriver } from '../e2e/webdriver.mjs';
import { windowId } from '../e2e/x11_window.mjs';

const binary = process.env.TAVRO_BINARY;
let home;

before(() => {
  home = mkdtempSync(join(tmpdir(), 'tavro-release-'));
});
after(() => {
  rmSync(home, { recursive: true, force: true });
});

const env = () => ({ ...process.env, HOME: home, XDG_DATA_HOME: join(home, '.local/share') });
const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// The id of the program's window once it is shown, or null when none came in time.
async function shownWindow(deadline) {
  while (Date.now() < deadline) {
    try {
      return windowId('Tavro');
    } catch {
      await pause(100);
    }
  }
  return null;
}

async function end(pids) {
  for (const pid of pids.filter(isRunning)) process.kill(pid, 'SIGKILL');
  while (pids.some(isRunning)) await pause(50);
}

test('the release starts and shows its window', async () => {
  const program = spawn(binary, [], { env: env(), stdio: ['ignore', 'inherit', 'inherit'] });
  try {
    assert.ok(await shownWindow(Date.now() + 30000), 'no window titled Tavro was shown');
    await pause(500);
    assert.equal(isRunning(program.pid), true, 'the program ended after showing its window');
  } finally {
    await end([program.pid]);
  }
});

// A test build gives WebKitWebDriver its session within a second or two; the
// release shows its window and is never driven.
test('started with --automation by WebKitWebDriver, the release runs but no session comes', async () => {
  const port = await freePort();
  const driver = spawn('WebKitWebDriver', [`--port=${port}`], { env: env(), stdio: ['ignore', 'inherit', 'inherit'] });
  const base = `http://127.0.0.1:${port}`;
  let programs = [];
  try {
    await waitForDriver(base, Date.now() + 20000);
    const controller = new AbortController();
    const created = fetch(`${base}/session`, {
      method: 'POST',
      headers: { 'content-type': 'application/json' },
      body: JSON.stringify({
        capabilities: { alwaysMatch: { 'webkitgtk:browserOptions': { binary, args: ['--automation'] } } },
      }),
      signal: controller.signal,
    }).then(async (res) => (await res.json()).value, () => null);
    assert.ok(await shownWindow(Date.now() + 30000), 'the program did not start');
    programs = childProcesses(driver.pid);
    const session = await Promise.race([created, pause(15000).then(() => null)]);
    controller.abort();
    assert.equal(session?.sessionId, undefined, JSON.stringify(session));
  } finally {
    await end([...programs, ...childProcesses(driver.pid)]);
    driver.kill('SIGKILL');
  }
});
