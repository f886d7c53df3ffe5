// detect, a connection and its disconnect through the real page bridge, as the
// agent card and the connect dialog use them: Claude Code installed as a fake
// program on the program's PATH, its home filled in by the program itself.
import assert from 'node:assert/strict';
import { readFileSync, realpathSync, writeFileSync, mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';

import { FakeAgents } from './fake_agents.mjs';
import { Session } from './webdriver.mjs';

let session;
let agents;
let home;

before(async () => {
  agents = new FakeAgents();
  agents.installCli('claude', '2.1.3');
  session = await Session.start({ env: agents.env() });
  home = join(realpathSync(session.home), '.claude');
  mkdirSync(home, { recursive: true });
});
after(async () => {
  await session?.close();
  agents?.remove();
});

const localCommand = (operation, payload) => session.localCommand(operation, payload);

async function detect() {
  const outcome = await localCommand('detect', { agentId: 'claude-cli' });
  assert.equal(outcome.ok, true, JSON.stringify(outcome));
  return outcome.value;
}

const original = '{"env": {"KEEP": "1"}, "theme": "dark"}';

test('an agent card: installed, not connected, nothing to restore', async () => {
  writeFileSync(join(home, 'settings.json'), original);
  const status = await detect();
  assert.deepEqual(
    {
      home: status.home,
      configPath: status.configPath,
      configExists: status.configExists,
      cliInstalled: status.cliInstalled,
      installPath: status.installPath,
      available: status.available,
      version: status.version,
      connected: status.connected,
      configuredModel: status.configuredModel,
      restoreBackupId: status.restoreBackupId,
    },
    {
      home,
      configPath: join(home, 'settings.json'),
      configExists: true,
      cliInstalled: true,
      installPath: join(agents.bin, 'claude'),
      available: true,
      version: '2.1.3',
      connected: false,
      configuredModel: null,
      restoreBackupId: null,
    },
  );
});

test('connect, then disconnect back to the very bytes of before', async () => {
  writeFileSync(join(home, 'settings.json'), original);
  const preview = await localCommand('connection_preview', {
    agentId: 'claude-cli',
    model: 'claude-opus-4',
    models: ['claude-opus-4', 'claude-haiku-4'],
    apiKey: 'sk-e2e-key',
  });
  assert.equal(preview.ok, true, JSON.stringify(preview));
  assert.equal(JSON.stringify(preview).includes('sk-e2e-key'), false);
  const applied = await localCommand('connection_apply', { planId: preview.value.planId });
  assert.equal(applied.ok, true, JSON.stringify(applied));
  await localCommand('connection_cancel', { planId: preview.value.planId });

  const written = JSON.parse(readFileSync(join(home, 'settings.json'), 'utf8'));
  assert.equal(written.env.ANTHROPIC_BASE_URL, process.env.TAVRO_GATEWAY_ORIGIN);
  assert.equal(written.env.ANTHROPIC_AUTH_TOKEN, 'sk-e2e-key');
  assert.equal(written.env.KEEP, '1');

  const connected = await detect();
  assert.equal(connected.connected, true);
  assert.equal(connected.configuredModel, 'claude-opus-4');
  assert.equal(connected.restoreBackupId, applied.value.backupId);

  const stale = await localCommand('agent_disconnect', { agentId: 'claude-cli', backupId: preview.value.planId });
  assert.deepEqual(stale, {
    ok: false,
    type: 'string',
    error: 'connection_changed: Refresh this Agent before disconnecting',
  });

  const disconnected = await localCommand('agent_disconnect', { agentId: 'claude-cli', backupId: connected.restoreBackupId });
  assert.deepEqual(disconnected, {
    ok: true,
    value: { backupId: applied.value.backupId, restartRequired: true, restored: true, restoredCount: 1 },
  });
  assert.equal(readFileSync(join(home, 'settings.json'), 'utf8'), original);
  const after = await detect();
  assert.equal(after.connected, false);
  assert.equal(after.restoreBackupId, null);
});

test('a preview for an agent that is not installed is refused', async () => {
  const outcome = await localCommand('connection_preview', {
    agentId: 'kimi-code',
    model: 'kimi-k2',
    apiKey: 'sk-e2e-key',
  });
  assert.deepEqual(outcome, { ok: false, type: 'string', error: 'agent_not_found: Install the CLI before connecting' });
});
