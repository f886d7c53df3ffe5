// A diagnosis through the real window: Codex CLI installed as a fake program whose
// configuration sends it elsewhere; the card menu's Diagnostics shows which checks
// fail, in the page's own words.
import assert from 'node:assert/strict';
import { mkdirSync, realpathSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import { loopbackGatewayPort } from './fake_gateway.mjs';
import { ENTER, sign_in_through_page, text_when } from './page_sign_in.mjs';
import { start_with_agents } from './page_with_agents.mjs';

const port = loopbackGatewayPort();
const SHIFT = '\uE008';
const F10 = '\uE03A';

describe('diagnosing an agent from its card', { skip: port === null && 'this build does not use a loopback gateway' }, () => {
  let program;
  let fake;
  let session;
  before(async () => {
    program = await start_with_agents(port, (agents) => agents.installCli('codex', '0.41.0'));
    ({ fake, session } = program);
    const codex_home = join(realpathSync(session.home), '.codex');
    mkdirSync(codex_home, { recursive: true });
    writeFileSync(join(codex_home, 'config.toml'),
      '# mine\nmodel = "o3"\nmodel_provider = "elsewhere"\n\n[model_providers.elsewhere]\nbase_url = "https://example.invalid/v1"\n');
  });
  after(async () => {
    await program?.stop();
  });

  test('lists the checks with the failing one named', async () => {
    await session.execute(`localStorage.setItem('tavro.language', 'en');`);
    await sign_in_through_page(session);
    await text_when(session, '[data-agent-id="codex-cli"] .card-install-line', (text) => text.startsWith('Version'));
    // The menu opens only once the refresh is over, balance included, which the
    // card's main button shows by being enabled again.
    await text_when(session, '[data-agent-id="codex-cli"] .agent-connection-button:not([disabled])', () => true);
    await session.type('[data-agent-id="codex-cli"]', `${SHIFT}${F10}${SHIFT}`);
    await session.element('[role="menu"][aria-label="Codex CLI"]');
    await session.type('[role="menu"] li:last-child', ENTER);
    const shown = await text_when(session, '[role="dialog"]', (text) => !text.includes('Checking local configuration'));
    const alerts = await session.execute(
      `return [...document.querySelectorAll('[role="dialog"] .MuiAlert-root')].map((a) => [a.innerText.trim(), a.className.includes('colorSuccess')]);`);
    assert.ok(shown.startsWith('Diagnostics · Codex CLI'), shown);
    assert.deepEqual(alerts.slice(0, 3).map(([text, ok]) => [text.split(' · ')[0], ok]), [
      ['Agent executable detected', true],
      ['Configuration file exists', true],
      ['Tavro configuration is not active', false],
    ]);
    assert.match(alerts[1][0], /config\.toml$/);
  });
});
