// The workspace through the real window: signed in against the fake gateway, with
// Codex CLI installed as a fake program and Claude Code absent, the cards show what
// is installed and the balance is the gateway's.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { loopbackGatewayPort } from './fake_gateway.mjs';
import { sign_in_through_page, text_when } from './page_sign_in.mjs';
import { start_with_agents } from './page_with_agents.mjs';

const port = loopbackGatewayPort();

describe('the agent workspace', { skip: port === null && 'this build does not use a loopback gateway' }, () => {
  let program;
  let fake;
  let session;
  before(async () => {
    program = await start_with_agents(port, (agents) => agents.installCli('codex', '0.41.0'));
    ({ fake, session } = program);
  });
  after(async () => {
    await program?.stop();
  });

  test('shows the installed version, an absent agent and the balance', async () => {
    await session.execute(`localStorage.setItem('tavro.language', 'en');`);
    await sign_in_through_page(session);
    const codex = await text_when(session, '[data-agent-id="codex-cli"] .card-install-line', (text) => text.startsWith('Version'));
    assert.equal(codex.trim(), 'Version: 0.41.0');
    const claude = await text_when(session, '[data-agent-id="claude-cli"] .card-install-line', (text) => text !== 'Checking…');
    assert.equal(claude.trim(), 'Not installed');
    const wallet = await text_when(session, '.wallet-amount', (text) => text.trim() !== '—');
    const balance = (await fake.requests()).find((request) => request.target === '/client/dashboard/balance-summary');
    assert.ok(balance, 'the workspace asked the gateway for the balance');
    assert.equal(wallet.trim(), '$88.50');
    assert.equal(await session.execute(`return document.querySelector('[data-agent-id="claude-cli"] .download-before-connect').innerText;`), 'Download');
  });
});
