// A WorkBuddy connection through the real page bridge: previewed, applied to
// models.json with the build's identifier as the mark, detected, and
// disconnected after the user added a model of their own, which stays.
import assert from 'node:assert/strict';
import { mkdirSync, readFileSync, realpathSync, statSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';

import { buildSetting } from './build_settings.mjs';
import { FakeAgents } from './fake_agents.mjs';
import { Session } from './webdriver.mjs';

let session;
let agents;
let exe;
let home;

before(async () => {
  agents = new FakeAgents();
  exe = agents.installDesktop('WorkBuddy/WorkBuddy.exe');
  session = await Session.start({ env: agents.env() });
  // WorkBuddy's own home, which the program fills in when the page sends none.
  home = join(realpathSync(session.home), '.workbuddy');
  mkdirSync(home, { recursive: true });
});
after(async () => {
  await session?.close();
  agents?.remove();
});

async function ok(operation, payload) {
  const outcome = await session.localCommand(operation, { agentId: 'workbuddy', ...payload });
  assert.equal(outcome.ok, true, `${operation}: ${JSON.stringify(outcome)}`);
  return outcome.value;
}

test('connected with the build identifier as the mark, then disconnected keeping the user entry', async () => {
  const file = join(home, 'models.json');
  const users = '{"models": [{"id": "mine", "apiKey": "sk-user"}]}';
  writeFileSync(file, users);

  const preview = await ok('connection_preview', { model: 'gpt-a', models: ['gpt-a'], apiKey: 'sk-e2e-key' });
  assert.deepEqual(
    preview.changes.map((change) => [change.path, change.kind, change.before, change.after]),
    [[file, 'update', '(WorkBuddy configuration hidden)', 'Tavro Chat Completions models: gpt-a']],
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
  assert.deepEqual(
    [status.connected, status.configuredModel, status.installPath, status.restoreBackupId],
    [true, 'gpt-a', exe, applied.backupId],
  );

  const edited = JSON.parse(written);
  edited.models.push({ id: 'later', apiKey: 'sk-later' });
  writeFileSync(file, JSON.stringify(edited));
  const disconnected = await ok('agent_disconnect', { backupId: status.restoreBackupId, reviewConflicts: true });
  assert.deepEqual(disconnected, {
    backupId: applied.backupId,
    restartRequired: true,
    restored: true,
    restoredCount: 1,
  });
  assert.deepEqual(JSON.parse(readFileSync(file, 'utf8')), {
    models: [
      { apiKey: 'sk-user', id: 'mine' },
      { apiKey: 'sk-later', id: 'later' },
    ],
  });
  const after = await ok('detect', {});
  assert.deepEqual([after.connected, after.restoreBackupId], [false, null]);
});

test('a new models.json is readable by its owner only', async () => {
  const other = join(home, 'fresh');
  mkdirSync(other);
  const preview = await ok('connection_preview', { home: other, model: 'gpt-a', apiKey: 'sk-e2e-key' });
  await ok('connection_apply', { planId: preview.planId });
  assert.equal(statSync(join(other, 'models.json')).mode & 0o777, 0o600);
});
