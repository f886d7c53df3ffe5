// A Codex connection previewed through the real page bridge: the program's own
// configurator reads the Codex home, hides the credentials and writes nothing.
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readFileSync, realpathSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';

import { FakeAgents } from './fake_agents.mjs';
import { Session } from './webdriver.mjs';

let session;
let home;
let agents;

before(async () => {
  agents = new FakeAgents();
  agents.installCli('codex');
  agents.installDesktop('Codex/Codex.exe');
  session = await Session.start({ env: agents.env() });
  home = join(realpathSync(session.home), 'codex-home');
  mkdirSync(home, { recursive: true });
});
after(async () => {
  await session?.close();
  agents?.remove();
});

const localCommand = (operation, payload) => session.localCommand(operation, payload);

const config = '# edited by hand\nmodel = "gpt-5.1"  # daily\n\n[mcp_servers.docs]\ncommand = "npx"\n';

test('an API-key connection is previewed with hidden credentials and cancelled', async () => {
  writeFileSync(join(home, 'config.toml'), config);
  const outcome = await localCommand('connection_preview', {
    agentId: 'codex-cli',
    home,
    model: 'gpt-5.4',
    models: ['gpt-5.4', 'vendor/model-x'],
    apiKey: 'sk-e2e-key',
    reasoningEffort: 'high',
  });
  assert.equal(outcome.ok, true, JSON.stringify(outcome));
  const preview = outcome.value;
  assert.equal(preview.agentId, 'codex-cli');
  assert.equal(preview.kind, 'connection');
  assert.equal(preview.stats.changedFiles, 3);
  assert.deepEqual(
    preview.changes.map((change) => [change.path, change.kind]),
    [
      [join(home, 'tavro-models.json'), 'create'],
      [join(home, 'config.toml'), 'update'],
      [join(home, 'auth.json'), 'create'],
    ],
  );
  assert.match(preview.changes[1].after, /^# edited by hand\nmodel = "gpt-5.4"  # daily\n/);
  assert.match(preview.changes[1].after, /\nopenai_base_url = "https:\/\/[^"]+\/v1"\nmodel_reasoning_effort = "high"\n/);
  assert.equal(preview.changes[2].after, '(API-key credentials updated; contents hidden)');
  assert.equal(JSON.stringify(preview).includes('sk-e2e-key'), false);
  // Only the environment of the test run may add warnings.
  assert.deepEqual(preview.warnings.filter((w) => !w.startsWith('Process environment ')), []);

  assert.equal(readFileSync(join(home, 'config.toml'), 'utf8'), config);
  assert.equal(existsSync(join(home, 'auth.json')), false);

  const cancel = await localCommand('connection_cancel', { planId: preview.planId });
  assert.deepEqual(cancel, { ok: true, value: { cancelled: true, planId: preview.planId } });
});

test('keep-login mode without a ChatGPT login is refused with a plain error', async () => {
  const outcome = await localCommand('connection_preview', {
    agentId: 'codex-desktop',
    home,
    model: 'gpt-5.4',
    apiKey: 'sk-e2e-key',
    preserveCodexLogin: true,
  });
  assert.deepEqual(outcome, {
    ok: false,
    type: 'string',
    error: 'codex_login_required: ChatGPT login is missing or disabled',
  });
});
