// Launch and download pages through the real page bridge: the shell hands the
// build's page origins, the system terminal, the application launcher and the
// opener down to the handlers.
import assert from 'node:assert/strict';
import { chmodSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';

import { buildSetting } from './build_settings.mjs';
import { FakeOpener } from './fake_opener.mjs';
import { Session } from './webdriver.mjs';

let session;
let bin;
let opener;

function writeProgram(path, body) {
  writeFileSync(path, `#!/bin/sh\n${body}`);
  chmodSync(path, 0o755);
}

before(async () => {
  // A fake Codex and a fake terminal, first on the program's PATH. The terminal
  // reports its argument count and one inherited variable.
  bin = mkdtempSync(join(tmpdir(), 'tavro-e2e-bin-'));
  writeProgram(join(bin, 'codex'), 'exit 0\n');
  const report = join(bin, 'terminal-report');
  writeProgram(join(bin, 'x-terminal-emulator'),
    `{ echo "$#"; echo "$TAVRO_E2E_MARK"; } > "${report}.tmp"\nmv "${report}.tmp" "${report}"\n`);
  // Claude's desktop application in the program folder: it reports its start
  // the same way.
  mkdirSync(join(bin, 'programs', 'Claude'), { recursive: true });
  writeProgram(join(bin, 'programs', 'Claude', 'Claude.exe'),
    `echo "$#" > "${report}-claude.tmp"\nmv "${report}-claude.tmp" "${report}-claude"\n`);
  opener = new FakeOpener();
  session = await Session.start({
    env: { PATH: `${bin}:${opener.path()}`, LOCALAPPDATA: join(bin, 'programs'), TAVRO_E2E_MARK: 'from the program' },
  });
});
after(async () => {
  await session?.close();
  if (bin) rmSync(bin, { recursive: true, force: true });
  opener?.remove();
});

async function waitForFile(path) {
  const deadline = Date.now() + 10000;
  while (!existsSync(path) && Date.now() < deadline) await new Promise((r) => setTimeout(r, 50));
  return readFileSync(path, 'utf8');
}

const localCommand = (operation, payload) => session.localCommand(operation, payload);

test('the download pages are built on the origins of the build', async () => {
  const pages = [
    ['codex-cli', 'TAVRO_CODEX_CLI_DOWNLOAD_ORIGIN', '/codex/cli/'],
    ['codex-desktop', 'TAVRO_CODEX_DESKTOP_DOWNLOAD_ORIGIN', '/codex'],
    ['claude-cli', 'TAVRO_CLAUDE_CLI_DOWNLOAD_ORIGIN', '/docs/en/setup'],
    ['claude-desktop', 'TAVRO_CLAUDE_DESKTOP_DOWNLOAD_ORIGIN', '/download'],
    ['kimi-code', 'TAVRO_KIMI_CODE_DOWNLOAD_ORIGIN', '/code/docs/en/kimi-code-cli/guides/getting-started'],
  ];
  for (const [agentId, setting, path] of pages) {
    const outcome = await localCommand('agent_download', { agentId, open: false });
    assert.deepEqual(outcome, { ok: true, value: { agentId, opened: false, url: buildSetting(setting) + path } });
  }
  const unknown = await localCommand('agent_download', { agentId: 'Codex-CLI', open: false });
  assert.deepEqual(unknown, {
    ok: false, type: 'string', error: 'unsupported_agent: No official download URL is configured',
  });
});

test('a command-line agent is launched in a new terminal with no command', async () => {
  const outcome = await localCommand('agent_launch', { agentId: 'codex-cli' });
  assert.deepEqual(outcome, { ok: true, value: { agentId: 'codex-cli', installPath: join(bin, 'codex'), launched: true } });
  assert.equal(await waitForFile(join(bin, 'terminal-report')), '0\nfrom the program\n');
});

test('a desktop agent is started itself, never handed to the opener', async () => {
  const exe = join(bin, 'programs', 'Claude', 'Claude.exe');
  const outcome = await localCommand('agent_launch', { agentId: 'claude-desktop' });
  assert.deepEqual(outcome, { ok: true, value: { agentId: 'claude-desktop', installPath: exe, launched: true } });
  assert.equal(await waitForFile(join(bin, 'terminal-report-claude')), '0\n');
  assert.deepEqual(opener.opened(), []);
});

test('a page opens through the opener, and an opener that cannot open it is a failure', async () => {
  const site = buildSetting('TAVRO_SITE_ORIGIN');
  assert.deepEqual(await session.invoke('open_website', { destination: 'login' }), { ok: true, value: null });
  const page = await localCommand('agent_download', { agentId: 'claude-cli' });
  const claudeSetup = `${buildSetting('TAVRO_CLAUDE_CLI_DOWNLOAD_ORIGIN')}/docs/en/setup`;
  assert.deepEqual(page, { ok: true, value: { agentId: 'claude-cli', opened: true, url: claudeSetup } });
  assert.deepEqual(opener.opened(), [`${site}/login`, claudeSetup]);

  opener.exitWith(3);  // as xdg-open does when no handler takes the address
  try {
    assert.deepEqual(await session.invoke('open_website', { destination: 'login' }), {
      ok: false, type: 'string', error: 'xdg-open failed with exit status 3',
    });
    assert.deepEqual(await localCommand('agent_download', { agentId: 'claude-cli' }), {
      ok: false, type: 'string', error: 'download_failed: xdg-open failed with exit status 3',
    });
    assert.equal(opener.opened().length, 4);
  } finally {
    opener.exitWith(0);
  }
});
