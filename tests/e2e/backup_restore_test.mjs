// connection_restore and history_restore through the real page bridge: backups
// made by hand in the program's data directory are put back.
import assert from 'node:assert/strict';
import { createHash, randomUUID } from 'node:crypto';
import { existsSync, mkdirSync, readFileSync, realpathSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';

import { buildIdentifier } from './build_settings.mjs';
import { Session } from './webdriver.mjs';

let session;
let dataDir;
let home;

before(async () => {
  session = await Session.start();
  const root = realpathSync(session.home);
  dataDir = join(root, '.local/share', buildIdentifier());
  home = join(root, 'agent-home');
  mkdirSync(home, { recursive: true });
});
after(async () => {
  await session?.close();
});

const sha256 = (text) => createHash('sha256').update(text).digest('hex');
const stats = { candidateSessions: 0, changedFiles: 1, scannedFiles: 0, skippedFiles: 0, sqliteRows: 0 };

// A completed backup of one file whose content was `before` and is `after` now.
function makeBackup(kind, name, before, after) {
  const backupId = randomUUID();
  const dir = join(dataDir, 'native-backups', backupId);
  mkdirSync(dir, { recursive: true });
  writeFileSync(join(dir, 'file-0.backup'), before);
  writeFileSync(join(home, name), after);
  const manifest = {
    version: 1,
    backupId,
    planId: randomUUID(),
    kind,
    home,
    createdAt: '2026-01-02T03:04:05+00:00',
    agentId: kind === 'history' ? 'codex-desktop' : 'claude-cli',
    status: 'completed',
    restored: false,
    files: [
      {
        path: join(home, name),
        backupName: 'file-0.backup',
        beforeHash: sha256(before),
        afterHash: sha256(after),
        existed: true,
        database: false,
        state: 'applied',
        sourceHash: sha256(before),
      },
    ],
    stats,
  };
  writeFileSync(join(dir, 'manifest.json'), JSON.stringify(manifest, null, 2));
  return { backupId, dir };
}

const localCommand = (operation, payload) => session.localCommand(operation, payload);

for (const [operation, kind, name] of [
  ['connection_restore', 'connection', 'settings.json'],
  ['history_restore', 'history', 'session.jsonl'],
]) {
  test(`${operation} puts the backup back and marks it restored`, async () => {
    const { backupId, dir } = makeBackup(kind, name, 'before the apply', 'written by the apply');
    const outcome = await localCommand(operation, { backupId, reviewConflicts: true });
    assert.deepEqual(outcome, { ok: true, value: { backupId, restartRequired: true, restored: true, stats } });
    assert.equal(readFileSync(join(home, name), 'utf8'), 'before the apply');
    const manifest = JSON.parse(readFileSync(join(dir, 'manifest.json'), 'utf8'));
    assert.equal(manifest.status, 'restored');
    assert.equal(manifest.restored, true);
  });
}

test('a target the user changed since is a conflict, answered as a plain error, and nothing is written', async () => {
  const { backupId, dir } = makeBackup('connection', 'config.toml', 'old', 'new');
  writeFileSync(join(home, 'config.toml'), 'the user edited this');
  const outcome = await localCommand('connection_restore', { backupId, reviewConflicts: true });
  assert.deepEqual(outcome, {
    ok: false,
    type: 'string',
    error: 'restore_conflict: Configuration differs from the applied backup',
  });
  assert.equal(readFileSync(join(home, 'config.toml'), 'utf8'), 'the user edited this');
  assert.equal(JSON.parse(readFileSync(join(dir, 'manifest.json'), 'utf8')).status, 'completed');
  assert.equal(existsSync(join(dataDir, 'native-locks')), true);
});

test('a backup id that is no UUID is refused', async () => {
  const outcome = await localCommand('history_restore', { backupId: '../native-locks' });
  assert.deepEqual(outcome, { ok: false, type: 'string', error: 'invalid_input: Invalid backup identifier' });
});
