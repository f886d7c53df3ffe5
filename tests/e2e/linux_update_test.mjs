// The self-update of an installed program, through the real window: this build's
// package installed with install.sh into a fresh home, its next version (the same
// program under the next version number) served by the fake site and signed with
// the test key; checked, downloaded with progress and installed, the program
// restarts into the new version, which WebKitWebDriver then drives in turn. A
// package whose signature does not match and one that holds ../escape leave the
// running version current and running, and nothing is written outside its folder.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, readlinkSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, relative } from 'node:path';
import { after, before, describe, test } from 'node:test';

import { buildIdentifier } from './build_settings.mjs';
import { FakeSite, loopbackSite } from './fake_site.mjs';
import {
  commandLineOf, environmentOf, installationRoot, installedVersions, processesOf, runInstall, unpackPackage, versionOf,
} from './linux_install.mjs';
import { canSignReleases, releaseComment, sign } from './release_signing.mjs';
import { Session, isRunning } from './webdriver.mjs';

const packageFile = process.env.TAVRO_PACKAGE;
const nextPackageFile = process.env.TAVRO_NEXT_PACKAGE;
const ready = loopbackSite() && canSignReleases() && Boolean(packageFile) && Boolean(nextPackageFile);

const latestPath = '/downloads/connect/windows/latest.json';
const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function until(what, condition, timeout = 20000) {
  const deadline = Date.now() + timeout;
  for (;;) {
    const value = await condition();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await pause(100);
  }
}

describe('the self-update of an installed program', { skip: !ready && 'no packages or no loopback site' }, () => {
  const current = ready ? versionOf(packageFile) : '';
  const next = ready ? versionOf(nextPackageFile) : '';
  const fileName = `tavro-connect-${next}-linux-x86_64.tar.gz`;
  const packagePath = `/downloads/connect/linux/${next}/${fileName}`;
  let work;
  let home;
  let site;
  let session;
  let restarted;  // the session with the new version
  let newProcess;
  const root = () => installationRoot(home);
  const program = (version) => join(root(), 'versions', version, 'tavro-connect');

  // Every entry under the home except the program's own data and caches, which
  // the running program writes as it likes.
  function outsideTheVersions() {
    const owned = [join(home, '.cache'), join(home, '.local/share', buildIdentifier()), join(home, '.local/share/webkitgtk'),
      join(root(), 'versions', current)];
    const entries = [];
    const walk = (dir) => {
      for (const name of readdirSync(dir)) {
        const path = join(dir, name);
        if (owned.includes(path)) continue;
        entries.push(relative(home, path));
        if (statSync(path, { throwIfNoEntry: false })?.isDirectory() && !readlinkOrNull(path)) walk(path);
      }
    };
    walk(home);
    return entries.sort();
  }

  async function publish(file, { signed = readFileSync(file) } = {}) {
    await site.serve(packagePath, { bodyFile: file, pieces: Array(12).fill(65536), pauseMs: 130 });
    await site.serve(latestPath, {
      json: {
        version: next,
        notes: 'Faster connections',
        platforms: {
          'windows-x86_64-nsis': { url: `https://127.0.0.1/downloads/connect/windows/${next}/T-setup.exe`, signature: 'c2ln' },
          'linux-x86_64': { url: `https://127.0.0.1${packagePath}`, signature: sign(signed, releaseComment(fileName, next)) },
        },
      },
    });
  }

  function download() {
    return session.execute(`
      const channel = new window.__TAVRO__.Channel();
      const messages = [];
      channel.onmessage = (message) => messages.push(message);
      try {
        await window.__TAVRO__.invoke('app_update_download', { version: arguments[0], progress: channel });
        return { ok: true, messages };
      } catch (error) {
        return { ok: false, error, messages };
      }`, next);
  }

  async function expectStillCurrentAndRunning(before) {
    assert.equal(readlinkSync(join(root(), 'current')), `versions/${current}`);
    assert.deepEqual(installedVersions(home), [current]);
    assert.deepEqual(outsideTheVersions(), before);
    assert.equal(processesOf(program(current)).length, 1);
    // The window still answers.
    const check = await session.invoke('app_update_check', {});
    assert.equal(check.ok, true, JSON.stringify(check));
    assert.equal(check.value.currentVersion, current);
  }

  before(async () => {
    work = mkdtempSync(join(tmpdir(), 'tavro-self-update-'));
    home = join(work, 'home');
    mkdirSync(home);
    runInstall(unpackPackage(packageFile, join(work, 'download')), home);
    site = await FakeSite.start();
    session = await Session.start({ binary: join(home, '.local/bin/tavro-connect'), home });
  });
  after(async () => {
    await restarted?.close();
    if (newProcess && isRunning(newProcess)) process.kill(-newProcess, 'SIGKILL');
    await session?.close();
    await site?.stop();
    rmSync(work, { recursive: true, force: true });
  });

  test('the installed program runs from its version folder and is offered the next release', async () => {
    const [pid] = processesOf(program(current));
    assert.ok(pid, 'the installed program does not run');
    await publish(nextPackageFile);
    assert.deepEqual(await session.invoke('app_update_check', {}), {
      ok: true,
      value: { version: next, currentVersion: current, notes: 'Faster connections' },
    });
  });

  test('a package that does not match its signature is refused: the running version stays', async () => {
    const before = outsideTheVersions();
    await publish(nextPackageFile, { signed: 'another package' });
    const outcome = await download();
    assert.equal(outcome.ok, false);
    assert.equal(outcome.error, 'updateSignature');
    assert.deepEqual(await session.invoke('app_update_install', { version: next }), {
      ok: false,
      type: 'string',
      error: 'updateChanged',
    });
    await expectStillCurrentAndRunning(before);
  });

  test('a signed package that holds ../escape is refused at the install: nothing is written outside', async () => {
    // The next package with one entry more, made by GNU tar keeping its "../".
    const packing = join(work, 'escape', 'inside');
    const folder = unpackPackage(nextPackageFile, packing);
    writeFileSync(join(work, 'escape', 'escape'), 'outside\n');
    const escaping = join(work, 'escaping.tar.gz');
    execFileSync('tar', ['--format=ustar', '-P', '-czf', escaping, '-C', packing, relative(packing, folder), '../escape']);
    assert.match(execFileSync('tar', ['-tzf', escaping], { encoding: 'utf8' }), /^\.\.\/escape$/m);

    const before = outsideTheVersions();
    await publish(escaping);
    const outcome = await download();
    assert.equal(outcome.ok, true, JSON.stringify(outcome.error));
    assert.deepEqual(await session.invoke('app_update_install', { version: next }), {
      ok: false,
      type: 'string',
      error: 'updateInstallError',
    });
    await expectStillCurrentAndRunning(before);
    const found = execFileSync('find', [home, '-name', 'escape'], { encoding: 'utf8' });
    assert.equal(found, '');
  });

  test('the next release is downloaded with progress, installed, and the program restarts into it', async () => {
    const [oldProcess] = processesOf(program(current));
    await publish(nextPackageFile);
    const outcome = await download();
    assert.equal(outcome.ok, true, JSON.stringify(outcome.error));
    const total = statSync(nextPackageFile).size;
    assert.ok(outcome.messages.length >= 3, `only ${outcome.messages.length} progress messages`);
    assert.ok(outcome.messages[0].received < total);
    assert.deepEqual(outcome.messages.at(-1), { received: total, total });

    // The install never answers: the program ends for its new version.
    await session.execute(`void window.__TAVRO__.invoke('app_update_install', { version: arguments[0] }); return null;`, next);
    await until('the current link to name the new version', () => readlinkSync(join(root(), 'current')) === `versions/${next}`);
    newProcess = await until('the new version to run', () => processesOf(program(next))[0]);
    await until('the old version to end', () => !isRunning(oldProcess));
    assert.deepEqual(commandLineOf(newProcess), [program(next), '--automation']);
    // Once the new version has started, the folder of the one it replaced goes.
    await until('the old folder to go', () => !existsSync(join(root(), 'versions', current)));
    assert.deepEqual(installedVersions(home), [next]);
    assert.ok(!existsSync(join(root(), 'previous')));
    assert.equal(readlinkSync(join(home, '.local/bin/tavro-connect')), join(root(), 'current/tavro-connect'));

    // The new version's own window reports its version, and so does its request.
    restarted = await Session.attach(environmentOf(newProcess).WEBKIT_INSPECTOR_SERVER);
    await site.reset();
    const later = '99.0.0';
    await site.serve(latestPath, {
      json: {
        version: later,
        platforms: {
          'linux-x86_64': {
            url: `https://127.0.0.1/downloads/connect/linux/${later}/tavro-connect-${later}-linux-x86_64.tar.gz`,
            signature: 'c2ln',
          },
        },
      },
    });
    assert.deepEqual(await restarted.invoke('app_update_check', {}), {
      ok: true,
      value: { version: later, currentVersion: next, notes: null },
    });
    const [request] = await site.requests();
    assert.ok(request.headers.includes(`User-Agent: TavroConnect-Updater/${next}`), request.headers.join('\n'));
  });
});

function readlinkOrNull(path) {
  try {
    return readlinkSync(path);
  } catch {
    return null;
  }
}
