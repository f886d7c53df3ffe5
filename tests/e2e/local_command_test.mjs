// local_command through the real page bridge: the operation reaches its handler by name.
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

// Invokes local_command in the page; answers {ok, value} or {ok: false, type, error}.
const localCommand = (operation, payload) => session.localCommand(operation, payload);

test('detect reaches the agent handler and the detect additions', async () => {
  const outcome = await localCommand('detect', { agentId: 'codex-cli' });
  assert.equal(outcome.ok, true, JSON.stringify(outcome));
  assert.equal(outcome.value.agentId, 'codex-cli');
  assert.equal(outcome.value.supported, true);
  assert.equal(outcome.value.restoreBackupId, null);
  assert.equal('comparisonVersion' in outcome.value, false);
});

test('operation names compare exactly', async () => {
  const outcome = await localCommand('Detect', { agentId: 'codex-cli' });
  assert.deepEqual(outcome, { ok: false, type: 'string', error: 'unknown_operation: Unsupported local operation' });
});

test('an apply without a usable plan id is refused by the dispatcher', async () => {
  const outcome = await localCommand('connection_apply', { planId: '   ' });
  assert.deepEqual(outcome, { ok: false, type: 'string', error: 'invalid_input: planId is required' });
});

test('a payload that cannot take a home is refused', async () => {
  const outcome = await localCommand('backups_list', [1, 2]);
  assert.deepEqual(outcome, { ok: false, type: 'string', error: 'invalid_input: payload must be an object' });
});
