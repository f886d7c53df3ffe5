// A WorkBuddy connection through the real page bridge: previewed, applied to
// models.json with the build's identifier as the mark, detected, and restored
// after the user added a model of their own.
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, realpathSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';

import { Session } from './webdriver.mjs';

let session;
let home;
let programs;

// A setting of the build, from its cache.
function buildSetting(name) {
  const cache = readFileSync(join(process.env.TAVRO_BUILD_DIR, 'CMakeCache.txt'), 'utf8');
  const match = cache.match(new RegExp(`^${name}:[A-Z]+=(.*)$`, 'm'));
  if (!match) throw new Error(`${name} not found in the build cache`);
  return match[1];
}

// WorkBuddy is installed in the program folder that LOCALAPPDATA names, so a
// connection passes the check that the agent is installed.
before(async () => {
  programs = mkdtempSync(join(tmpdir(), 'tavro-e2e-programs-'));
  mkdirSync(join(programs, 'Programs', 'WorkBuddy'), { recursive: true });
  writeFileSync(join(programs, 'Programs', 'WorkBuddy', 'WorkBuddy.exe'), 'MZ');
  session = await Session.start({ env: { LOCALAPPDATA: programs } });
  home = join(realpathSync(session.home), 'workbuddy-home');
  mkdirSync(home, { recursive: true });
});
after(async () => {
  await session?.close();
  if (programs) rmSync(programs, { recursive: true, force: true });
});

function localCommand(operation, payload) {
  return session.execute(
    `try {
       return { ok: true, value: await window.__TAVRO__.invoke('local_command', { operation: arguments[0], payload: arguments[1] }) };
     } catch (error) { return { ok: false, type: typeof error, error }; }`,
    operation,
    { agentId: 'workbuddy', home, ...payload },
  );
}

async function ok(operation, payload) {
  const outcome = await localCommand(operation, payload);
  assert.equal(outcome.ok, true, `${operation}: ${JSON.stringify(outcome)}`);
  return outcome.value;
}

test('connected with the build identifier as the mark, then restored keeping the user entry', async () => {
  const file = join(home, 'models.json');
  const users = '{"models": [{"id": "mine", "apiKey": "sk-user"}]}';
  writeFileSync(file, users);

  const preview = await ok('connection_preview', { model: 'gpt-a', models: ['gpt-a'], apiKey: 'sk-e2e-key' });
  assert.deepEqual(
    preview.changes.map((change) => [change.kind, change.before, change.after]),
    [['update', '(WorkBuddy configuration hidden)', 'Tavro Chat Completions models: gpt-a']],
  );
  assert.equal(JSON.stringify(preview).includes('sk-'), false);
  const applied = await ok('connection_apply', { planId: preview.planId });
  await ok('connection_cancel', { planId: preview.planId });

  const written = readFileSync(file, 'utf8');
  assert.ok(written.endsWith('\n}\n'));
  assert.deepEqual(JSON.parse(written).models, [
    { apiKey: 'sk-user', id: 'mine' },
    {
      apiKey: 'sk-e2e-key',
      id: 'gpt-a',
      name: 'Tavro',
      tavroConnectProviderId: buildSetting('TAVRO_IDENTIFIER'),
      url: `${process.env.TAVRO_GATEWAY_ORIGIN}/v1/chat/completions`,
      vendor: 'Tavro',
    },
  ]);

  const status = await ok('detect', {});
  assert.equal(status.connected, true);
  assert.equal(status.configuredModel, 'gpt-a');
  assert.equal(status.installPath, join(programs, 'Programs', 'WorkBuddy', 'WorkBuddy.exe'));

  const edited = JSON.parse(written);
  edited.models.push({ id: 'later', apiKey: 'sk-later' });
  writeFileSync(file, JSON.stringify(edited));
  const restored = await ok('connection_restore', { backupId: applied.backupId });
  assert.equal(restored.restored, true);
  assert.deepEqual(JSON.parse(readFileSync(file, 'utf8')), {
    models: [
      { apiKey: 'sk-user', id: 'mine' },
      { apiKey: 'sk-later', id: 'later' },
    ],
  });
  assert.equal((await ok('detect', {})).connected, false);
});

test('a new models.json is readable by its owner only', async () => {
  const other = join(home, 'fresh');
  mkdirSync(other);
  const outcome = await session.execute(
    `return await window.__TAVRO__.invoke('local_command', { operation: 'connection_preview', payload: arguments[0] });`,
    { agentId: 'workbuddy', home: other, model: 'gpt-a', apiKey: 'sk-e2e-key' },
  );
  await ok('connection_apply', { planId: outcome.planId });
  const file = join(other, 'models.json');
  assert.equal(existsSync(file), true);
  assert.equal(statSync(file).mode & 0o777, 0o600);
});
