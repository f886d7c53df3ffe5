// A Claude Desktop connection through the real page bridge: the preview of the
// three files, a refused model, and the restore of a backup (made by hand, as the
// apply leaves it) after the user changed a merged file.
import assert from 'node:assert/strict';
import { createHash, randomUUID } from 'node:crypto';
import { existsSync, mkdirSync, readFileSync, realpathSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';

import { buildIdentifier } from './build_settings.mjs';
import { FakeAgents } from './fake_agents.mjs';
import { Session } from './webdriver.mjs';

let session;
let agents;
let dataDir;
let home;

before(async () => {
  agents = new FakeAgents();
  agents.installDesktop('Claude/Claude.exe');
  session = await Session.start({ env: agents.env() });
  const root = realpathSync(session.home);
  dataDir = join(root, '.local/share', buildIdentifier());
  home = join(root, 'Claude-3p');
  mkdirSync(join(home, 'configLibrary'), { recursive: true });
});
after(async () => {
  await session?.close();
  agents?.remove();
});

const sha256 = (text) => createHash('sha256').update(text).digest('hex');
const pretty = (value) => JSON.stringify(value, null, 2);

const localCommand = (operation, payload) => session.localCommand(operation, payload);

const request = (models) => ({
  agentId: 'claude-desktop',
  home,
  model: models[0],
  models,
  apiKey: 'sk-e2e-secret',
  modelLabels: { [models[0]]: 'Main' },
});

test('the preview shows the settings, the new profile and the index, with the key hidden', async () => {
  writeFileSync(join(home, 'claude_desktop_config.json'), '{"theme": "dark"}');
  const outcome = await localCommand('connection_preview', request(['claude-sonnet-4', 'anthropic/claude-3-haiku']));
  assert.equal(outcome.ok, true, JSON.stringify(outcome));
  const { changes, stats, agentId, warnings } = outcome.value;
  assert.equal(agentId, 'claude-desktop');
  assert.deepEqual(warnings, []);
  assert.equal(stats.changedFiles, 3);
  assert.deepEqual(
    changes.map((change) => [change.kind, change.path.slice(home.length + 1).replace(/[0-9a-f-]{36}/, 'ID')]),
    [
      ['update', 'claude_desktop_config.json'],
      ['create', 'configLibrary/ID.json'],
      ['create', 'configLibrary/_meta.json'],
    ],
  );
  assert.equal(changes[0].after, pretty({ deploymentMode: '3p', theme: 'dark' }));
  assert.match(changes[1].after, new RegExp(`"inferenceGatewayBaseUrl": "${process.env.TAVRO_GATEWAY_ORIGIN}"`));
  assert.match(changes[1].after, /"labelOverride": "Main"/);
  assert.equal(JSON.stringify(outcome).includes('sk-e2e-secret'), false);
  await localCommand('connection_cancel', { planId: outcome.value.planId });
});

test('a model of another maker is refused before any file is read', async () => {
  const outcome = await localCommand('connection_preview', request(['claude-sonnet-4', 'gpt-4o']));
  assert.deepEqual(outcome, {
    ok: false,
    type: 'string',
    error:
      'claude_desktop_incompatible_model: Claude Desktop requires an Anthropic gateway model. Unsupported model: gpt-4o',
  });
});

test('connection_restore undoes the mode and keeps what the user added since', async () => {
  const settings = join(home, 'claude_desktop_config.json');
  const beforeText = '{"deploymentMode": "1p"}';
  const afterText = pretty({ deploymentMode: '3p' });
  const backupId = randomUUID();
  const dir = join(dataDir, 'native-backups', backupId);
  mkdirSync(dir, { recursive: true });
  writeFileSync(join(dir, 'file-0.backup'), beforeText);
  writeFileSync(settings, pretty({ deploymentMode: '3p', locale: 'en-GB' }));
  const manifest = {
    version: 1,
    backupId,
    planId: randomUUID(),
    kind: 'connection',
    home,
    createdAt: '2026-01-02T03:04:05+00:00',
    agentId: 'claude-desktop',
    status: 'completed',
    restored: false,
    files: [
      {
        path: settings,
        backupName: 'file-0.backup',
        beforeHash: sha256(beforeText),
        afterHash: sha256(afterText),
        existed: true,
        database: false,
        state: 'applied',
        sourceHash: sha256(beforeText),
      },
    ],
    stats: { candidateSessions: 0, changedFiles: 1, scannedFiles: 0, skippedFiles: 0, sqliteRows: 0 },
  };
  writeFileSync(join(dir, 'manifest.json'), pretty(manifest));

  const outcome = await localCommand('connection_restore', { backupId });
  assert.equal(outcome.ok, true, JSON.stringify(outcome));
  assert.equal(readFileSync(settings, 'utf8'), pretty({ deploymentMode: '1p', locale: 'en-GB' }));
  assert.equal(JSON.parse(readFileSync(join(dir, 'manifest.json'), 'utf8')).status, 'restored');
  assert.equal(existsSync(join(dir, 'file-0.backup')), true);
});
