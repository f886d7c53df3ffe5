// Connecting agents through the real window, as a person does: Codex CLI and Claude
// Code installed as fake programs, the account's keys and models from the fake
// gateway. A key and two models are chosen, the connection is confirmed, and the
// agents' own files on disk then point at the gateway while everything of the
// user's stays as it was.
import assert from 'node:assert/strict';
import { mkdirSync, readFileSync, realpathSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import { loopbackGatewayPort } from './fake_gateway.mjs';
import { chosen_key, connect_through_page, page_holds, script_gateway } from './page_connection.mjs';
import { sign_in_through_page, text_when } from './page_sign_in.mjs';
import { start_with_agents } from './page_with_agents.mjs';

const port = loopbackGatewayPort();
// The user's own Codex settings: comments, a model with its note, and tables
// that have nothing to do with the gateway.
const codex_head = '# my own settings, written by hand\n';
const codex_tables =
  '[mcp_servers.docs]\ncommand = "npx"\nargs = ["-y", "docs-server"]  # local docs\n\n' +
  '# a profile for work\n[profiles.work]\nmodel = "o3"\n';
const codex_config = `${codex_head}model = "gpt-5.1"  # daily driver\n\n${codex_tables}`;

const claude_settings = { permissions: { allow: ['Bash(ls:*)'] }, theme: 'dark', env: { MY_TOOL_HOME: '/opt/tool' } };

describe('connecting agents from the page', { skip: port === null && 'this build does not use a loopback gateway' }, () => {
  let program;
  let fake;
  let session;
  let home;

  async function models_request_key() {
    const requests = (await fake.requests()).filter((request) => request.target === '/v1/models');
    const authorization = requests.at(-1).headers.find((line) => /^authorization:/i.test(line));
    return authorization.replace(/^authorization:\s*Bearer\s+/i, '');
  }

  before(async () => {
    program = await start_with_agents(port, (agents) => {
      agents.installCli('codex', '0.41.0');
      agents.installCli('claude', '2.0.1');
    });
    ({ fake, session } = program);
    home = realpathSync(session.home);
    mkdirSync(join(home, '.codex'), { recursive: true });
    writeFileSync(join(home, '.codex', 'config.toml'), codex_config);
    mkdirSync(join(home, '.claude'), { recursive: true });
    writeFileSync(join(home, '.claude', 'settings.json'), `${JSON.stringify(claude_settings, null, 2)}\n`);
    await session.execute(`localStorage.setItem('tavro.language', 'en');`);
    await sign_in_through_page(session);
  });
  after(async () => {
    await program?.stop();
  });

  test('Codex CLI: config.toml points at the gateway with the chosen model; the rest is byte for byte the user\'s', async () => {
    await text_when(session, '[data-agent-id="codex-cli"] .card-install-line', (text) => text.startsWith('Version'));
    await script_gateway(fake, 'gpt-5.4', 'gpt-5.4-mini', 'claude-sonnet-4');
    const success = await connect_through_page(session, 'codex-cli', 'Choose a model for ChatGPT');
    assert.match(success, /Codex CLI is connected to Tavro\./);
    assert.equal(await models_request_key(), chosen_key, 'the models were asked with the chosen key');

    const config = readFileSync(join(home, '.codex', 'config.toml'), 'utf8');
    assert.ok(config.startsWith(`${codex_head}model = "gpt-5.4"  # daily driver\n`), config);
    assert.match(config, new RegExp(`\\nopenai_base_url = "${process.env.TAVRO_GATEWAY_ORIGIN.replace(/[.]/g, '\\.')}/v1"\\n`));
    assert.match(config, /\nmodel_provider = "openai"\n/);
    assert.match(config, /\nmodel_reasoning_effort = "xhigh"\n/);
    assert.ok(config.endsWith(codex_tables), config);
    const catalog = JSON.parse(readFileSync(join(home, '.codex', 'tavro-models.json'), 'utf8'));
    assert.deepEqual(catalog.models.map((entry) => entry.slug), ['gpt-5.4', 'gpt-5.4-mini']);
    const auth = JSON.parse(readFileSync(join(home, '.codex', 'auth.json'), 'utf8'));
    assert.equal(auth.OPENAI_API_KEY, chosen_key);

    const card = await text_when(session, '[data-agent-id="codex-cli"] .card-status-line', (text) => text.startsWith('Connected'));
    assert.match(card, /^Connected: GPT series/);
    assert.equal(await page_holds(session, chosen_key), false);
  });

  test('Claude Code: settings.json routes to the gateway with both models; the user\'s own settings stay', async () => {
    await script_gateway(fake, 'gpt-5.4', 'claude-sonnet-4', 'claude-opus-4');
    const success = await connect_through_page(session, 'claude-cli', 'Choose a model for Claude Code CLI');
    assert.match(success, /Claude Code CLI is connected to Tavro\./);

    const settings = JSON.parse(readFileSync(join(home, '.claude', 'settings.json'), 'utf8'));
    assert.deepEqual(settings.permissions, claude_settings.permissions);
    assert.equal(settings.theme, 'dark');
    assert.deepEqual(settings.env, {
      MY_TOOL_HOME: '/opt/tool',
      ANTHROPIC_AUTH_TOKEN: chosen_key,
      ANTHROPIC_BASE_URL: process.env.TAVRO_GATEWAY_ORIGIN,
      ANTHROPIC_MODEL: 'claude-sonnet-4',
    });
    assert.deepEqual(settings.modelPicker, {
      options: [{ model: 'claude-sonnet-4' }, { model: 'claude-opus-4' }],
      replaceBuiltInOptions: true,
    });

    const card = await text_when(session, '[data-agent-id="claude-cli"] .card-status-line', (text) => text.startsWith('Connected'));
    assert.match(card, /^Connected: claude-sonnet-4/);
  });
});
