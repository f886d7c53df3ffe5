// Undoing a connection through the real window after the user edited the agent's
// file by hand: the disconnect turns into a review that lists the file, and the
// confirmed restore puts the file back as it was before the connection.
import assert from 'node:assert/strict';
import { appendFileSync, mkdirSync, readFileSync, readdirSync, realpathSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import { loopbackGatewayPort } from './fake_gateway.mjs';
import { connect_through_page, press, press_until_done, script_gateway } from './page_connection.mjs';
import { sign_in_through_page, text_when } from './page_sign_in.mjs';
import { start_with_agents } from './page_with_agents.mjs';

const port = loopbackGatewayPort();
const original = '# my settings\nmodel = "o3"  # the one I like\n\n[profiles.work]\nmodel = "o4-mini"\n';

describe('disconnecting after a hand edit', { skip: port === null && 'this build does not use a loopback gateway' }, () => {
  let program;
  let session;
  let home;

  // The review's title, or the toast a press ended with.
  async function settled(expect_title) {
    const deadline = Date.now() + 30000;
    while (Date.now() < deadline) {
      const found = await session.execute(`
        const title = document.querySelector('#agent-disconnect-title');
        const busy = document.querySelector('.restore-actions button[disabled]');
        const toast = document.querySelector('.feedback-message');
        return { title: title && !busy ? title.innerText : null, error: toast ? toast.innerText.trim() : null };`);
      if (found.title !== null && found.title.startsWith(expect_title)) return found;
      if (found.title === null && found.error !== null) return found;
      await new Promise((r) => setTimeout(r, 100));
    }
    throw new Error('the press never ended');
  }

  before(async () => {
    program = await start_with_agents(port, (agents) => agents.installCli('codex', '0.41.0'));
    session = program.session;
    home = realpathSync(session.home);
    mkdirSync(join(home, '.codex'), { recursive: true });
    writeFileSync(join(home, '.codex', 'config.toml'), original);
    await session.execute(`localStorage.setItem('tavro.language', 'en');`);
    await sign_in_through_page(session);
  });
  after(async () => {
    await program?.stop();
  });

  test('the review lists the edited file; saving a copy and restoring brings back the bytes from before', async () => {
    await text_when(session, '[data-agent-id="codex-cli"] .card-install-line', (text) => text.startsWith('Version'));
    await script_gateway(program.fake, 'gpt-5.4', 'gpt-5.4-mini');
    await connect_through_page(session, 'codex-cli', 'Choose a model for ChatGPT');
    await text_when(session, '[data-agent-id="codex-cli"] .card-status-line', (text) => text.startsWith('Connected'));
    appendFileSync(join(home, '.codex', 'config.toml'), '# edited by hand after connecting\n');

    await text_when(session, '[data-agent-id="codex-cli"] .agent-connection-button:not([disabled])', (text) => text === 'Disconnect Tavro');
    await press(session, '[data-agent-id="codex-cli"] .agent-connection-button');
    await text_when(session, '#agent-disconnect-title', (text) => text === 'Disconnect Tavro · Codex CLI');
    const review = await press_until_done(session, '.restore-actions .MuiButton-contained', () => settled('Configuration files have changed'));
    assert.equal(review.title, 'Configuration files have changed · Codex CLI', JSON.stringify(review));
    const files = await session.execute(`return [...document.querySelectorAll('.restore-conflict-details li')].map((li) => li.innerText);`);
    assert.ok(files.includes('config.toml'), files.join(', '));
    const snapshot = await text_when(session, '.restore-conflict-details p', (text) => text.startsWith('The recovery copy will be saved in'));

    const outcome = await press_until_done(session, '.restore-actions .MuiButton-contained', () => settled('\u0000'));
    assert.equal(outcome.error, 'Backup restored. Restart the target Agent.');
    assert.equal(readFileSync(join(home, '.codex', 'config.toml'), 'utf8'), original);
    // The user's edit is kept in the snapshot folder the review named.
    const folder = snapshot.replace('The recovery copy will be saved in', '').trim();
    const saved = readdirSync(folder, { recursive: true }).map(String);
    assert.ok(saved.some((name) => name.endsWith('config.toml')), saved.join(', '));
    await text_when(session, '[data-agent-id="codex-cli"] .card-status-line', (text) => text.startsWith('Not connected'));
  });
});
