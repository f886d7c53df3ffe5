// Closing the window while a connection is being applied: the program takes no
// new command, lets the apply finish, and only then ends. The backup is complete
// and restorable, and DeepSeek Harness's lock files are gone.
import assert from 'node:assert/strict';
import {
  existsSync,
  mkdirSync,
  mkdtempSync,
  readdirSync,
  readFileSync,
  realpathSync,
  rmSync,
  writeFileSync,
} from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';

import { buildIdentifier } from './build_settings.mjs';
import { FakeAgents } from './fake_agents.mjs';
import { isRunning, Session } from './webdriver.mjs';

let agents;
let root;
let dsh;
const sessions = [];

before(() => {
  agents = new FakeAgents();
  agents.installCli('dsh', '1.4.2');
  root = realpathSync(mkdtempSync(join(tmpdir(), 'tavro-close-')));
  dsh = join(root, '.dsh');
  mkdirSync(join(dsh, 'profiles/web'), { recursive: true });
  writeFileSync(join(dsh, 'profiles/web/cordis.patch.yml'), '- id: theme\n  config:\n    mode: dark\n');
  writeFileSync(join(dsh, '.credentials.yaml'), 'version: 1\nrefs: {}\n');
});
after(async () => {
  for (const session of sessions) await session.close().catch(() => {});
  agents?.remove();
  rmSync(root, { recursive: true, force: true });
});

async function start() {
  const session = await Session.start({ env: agents.env(), home: root });
  sessions.push(session);
  return session;
}

async function until(condition, what, timeout = 20000) {
  const deadline = Date.now() + timeout;
  while (!condition()) {
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
}

const backups = () => join(root, '.local/share', buildIdentifier(), 'native-backups');
function manifest() {
  if (!existsSync(backups())) return undefined;
  const [id] = readdirSync(backups());
  const path = join(backups(), id ?? '', 'manifest.json');
  return id && existsSync(path) ? JSON.parse(readFileSync(path, 'utf8')) : undefined;
}
const lockFiles = () => readdirSync(dsh, { recursive: true }).filter((name) => name.endsWith('.lock'));

test('an apply running when the window closes is finished before the program ends', async () => {
  const original = readFileSync(join(dsh, 'profiles/web/cordis.patch.yml'), 'utf8');
  const session = await start();
  const preview = await session.localCommand('connection_preview', {
    agentId: 'deepseek-harness',
    home: dsh,
    model: 'deepseek-v4',
    models: ['deepseek-v4'],
    modelLabels: {},
    protocol: 'openai-responses',
    apiKey: 'sk-close-key',
  });
  assert.equal(preview.ok, true, JSON.stringify(preview));
  assert.equal((await session.invoke('test_slow_writes', { stepDelayMs: 150 })).ok, true);

  const programs = session.programs();
  assert.ok(programs.length > 0);
  const applying = session.localCommand('connection_apply', { planId: preview.value.planId }).catch(() => null);
  await until(() => manifest()?.status === 'applying' && lockFiles().length > 0, 'the apply to be under way');
  await session.closeWindow().catch(() => {});
  await until(() => !programs.some(isRunning), 'the program to end', 60000);
  await applying;

  assert.equal(manifest().status, 'completed');
  assert.deepEqual(lockFiles(), []);
  assert.match(readFileSync(join(dsh, 'profiles/web/cordis.patch.yml'), 'utf8'), /deepseek-v4/);

  // A later start restores the complete backup.
  const again = await start();
  const restored = await again.localCommand('connection_restore', { backupId: manifest().backupId });
  assert.equal(restored.ok, true, JSON.stringify(restored));
  assert.equal(readFileSync(join(dsh, 'profiles/web/cordis.patch.yml'), 'utf8'), original);
  assert.deepEqual(lockFiles(), []);
});
