// The self-update through the real page bridge: the build's web-site origin
// served by the fake site program, a package signed at test time with the
// throw-away key pair whose public key the test build reads at start-up.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import { FakeOpener } from './fake_opener.mjs';
import { FakeSite, loopbackSite } from './fake_site.mjs';
import { Session } from './webdriver.mjs';

const secretKey = process.env.TAVRO_TEST_UPDATE_SECRET_KEY_FILE;
const ready = loopbackSite() && Boolean(process.env.TAVRO_TEST_UPDATE_KEY_FILE) && Boolean(secretKey);

const version = '0.2.0';
const fileName = `Tavro_Connect_${version}_x64-setup.exe`;
const packagePath = `/downloads/connect/windows/${version}/${fileName}`;
const latestPath = '/downloads/connect/windows/latest.json';
// Text, so it travels through the fake's JSON control requests as it is.
const packageBytes = Array.from({ length: 6000 }, (_, i) => `line ${i} of the installer\n`).join('');

// The base64 of a minisign signature file of `data` with this trusted comment.
function sign(data, comment) {
  const dir = mkdtempSync(join(tmpdir(), 'tavro-sign-'));
  try {
    writeFileSync(join(dir, 'package'), data);
    execFileSync('minisign', ['-S', '-s', secretKey, '-m', join(dir, 'package'), '-x', join(dir, 'sig'), '-t', comment]);
    return readFileSync(join(dir, 'sig')).toString('base64');
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

describe('self-update', { skip: !ready && 'this build does not serve its web site from the loopback fake' }, () => {
  let site;
  let session;
  let opener;

  async function publish(body, comment = `timestamp:1700000000\tfile:${fileName}\tversion:${version}`) {
    await site.serve(packagePath, { body, pieces: Array(8).fill(16384), pauseMs: 150 });
    await site.serve(latestPath, {
      json: {
        version,
        notes: 'Faster connections',
        pub_date: '2026-01-01T00:00:00Z',
        platforms: {
          'windows-x86_64-nsis': { url: `https://127.0.0.1${packagePath}`, signature: sign(packageBytes, comment) },
        },
      },
    });
  }

  before(async () => {
    site = await FakeSite.start();
    await publish(packageBytes);
    opener = new FakeOpener();
    session = await Session.start({ env: { PATH: opener.path() } });
  });
  after(async () => {
    await session?.close();
    await site?.stop();
    opener?.remove();
  });

  const invoke = (command, args) => session.invoke(command, args);

  function download() {
    return session.execute(`
      const channel = new window.__TAVRO__.Channel();
      const messages = [];
      // Key order as the page sees it: WebDriver does not keep it on the way back.
      channel.onmessage = (message) => messages.push({ ...message, keys: Object.keys(message).join(',') });
      try {
        const value = await window.__TAVRO__.invoke('app_update_download', { version: arguments[0], progress: channel });
        return { ok: true, value, messages };
      } catch (error) {
        return { ok: false, error, messages };
      }`, version);
  }

  test('the check reads the release document and answers the offer in field order', async () => {
    const outcome = await session.execute(`
      const value = await window.__TAVRO__.invoke('app_update_check', {});
      return { value, keys: Object.keys(value).join(',') };`);
    assert.deepEqual(outcome, {
      value: { version, currentVersion: '0.1.46', notes: 'Faster connections' },
      keys: 'version,currentVersion,notes',
    });
    const [request] = await site.requests();
    assert.equal(request.target, latestPath);
    assert.ok(request.headers.includes('Accept: application/json'), request.headers.join('\n'));
  });

  test('the manual hand-over opens the package address, and reports an opener that cannot', async () => {
    assert.deepEqual(await invoke('app_update_manual', { version }), { ok: true, value: null });
    assert.deepEqual(opener.opened(), [`https://127.0.0.1${packagePath}`]);
    opener.exitWith(3);  // no handler for the address
    assert.deepEqual(await invoke('app_update_manual', { version }), {
      ok: false,
      type: 'string',
      error: 'updateNetwork',
    });
    assert.equal(opener.opened().length, 2);
    opener.exitWith(0);
  });

  test('the download reports its progress on the channel before it answers', async () => {
    const outcome = await download();
    assert.equal(outcome.ok, true, JSON.stringify(outcome.error));
    assert.equal(outcome.value, null);
    const { messages } = outcome;
    assert.ok(messages.length >= 3, `only ${messages.length} messages`);
    const total = Buffer.byteLength(packageBytes);
    let previous = 0;
    for (const message of messages) {
      assert.equal(message.keys, 'received,total');
      assert.equal(message.total, total);
      assert.ok(message.received > previous, JSON.stringify(messages));
      previous = message.received;
    }
    assert.ok(messages[0].received < total);
    assert.deepEqual(messages.at(-1), { received: total, total, keys: 'received,total' });
    const fetched = (await site.requests()).filter((r) => r.target === packagePath);
    assert.equal(fetched.length, 1);
    assert.ok(fetched[0].headers.includes('Accept: application/octet-stream'), fetched[0].headers.join('\n'));
  });

  test('the same release again answers at once from the kept package', async () => {
    await site.reset();
    await publish(packageBytes);
    const outcome = await download();
    assert.deepEqual(outcome, { ok: true, value: null, messages: [] });
    assert.deepEqual((await site.requests()).map((r) => r.target), [latestPath]);
  });

  test('on Linux the Windows installer cannot start: an install error; the package is then gone', async () => {
    assert.deepEqual(await invoke('app_update_install', { version }), {
      ok: false,
      type: 'string',
      error: 'updateInstallError',
    });
    assert.deepEqual(await invoke('app_update_install', { version }), {
      ok: false,
      type: 'string',
      error: 'updateChanged',
    });
  });

  test('a package that does not match its signature is refused and not kept', async () => {
    await publish(packageBytes.replace('line 42', 'line 24'));
    const outcome = await download();
    assert.equal(outcome.ok, false);
    assert.equal(outcome.error, 'updateSignature');
    assert.deepEqual(await invoke('app_update_install', { version }), {
      ok: false,
      type: 'string',
      error: 'updateChanged',
    });
  });
});
