// The workspace through the real window: signed in against the fake gateway, with
// Codex CLI installed as a fake program and Claude Code absent, the cards show what
// is installed and the balance is the gateway's.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { FakeAgents } from './fake_agents.mjs';
import { FakeGateway, loopbackGatewayPort } from './fake_gateway.mjs';
import { sign_in_through_page, text_when } from './page_sign_in.mjs';
import { Session } from './webdriver.mjs';

const port = loopbackGatewayPort();

describe('the agent workspace', { skip: port === null && 'this build does not use a loopback gateway' }, () => {
  let fake;
  let agents;
  let session;
  before(async () => {
    fake = await FakeGateway.start(port);
    agents = new FakeAgents();
    agents.installCli('codex', '0.41.0');
    session = await Session.start({ env: agents.env() });
  });
  after(async () => {
    await session?.close();
    await fake?.stop();
    agents?.remove();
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
