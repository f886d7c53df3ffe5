// The real Codex CLI and Claude Code, installed from their npm packages, connected
// by the program through the page bridge: each sends its model requests to the
// fake gateway with the chosen key and default model, Claude Code's picker
// offers exactly the selected models, and a disconnect puts every file that the
// connection wrote back as it was, byte for byte.
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, realpathSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, beforeEach, describe, test } from 'node:test';

import { FakeGateway, loopbackGatewayPort } from './fake_gateway.mjs';
import { closedProxyEnv, header, Peer, peerEnv, peersBin, requestTo } from './peer_agents.mjs';
import { Session } from './webdriver.mjs';

const port = loopbackGatewayPort();
const ca = () => join(process.env.TAVRO_TEST_TLS_DIR, 'ca.pem');

describe('real agents against the gateway', { skip: port === null && 'this build does not use a loopback gateway' }, () => {
  let fake;
  let session;
  let home;
  let work;  // the folder the agents run in

  before(async () => {
    assert.ok(existsSync(join(peersBin(), 'claude')) && existsSync(join(peersBin(), 'codex')),
      `the test peers are not installed in ${process.env.TAVRO_TEST_PEERS_DIR}`);
    fake = await FakeGateway.start(port);
    // The program finds the real agents on its search path, as a user's would.
    session = await Session.start({ env: { PATH: `${peersBin()}:${process.env.PATH}`, ...closedProxyEnv() } });
    home = realpathSync(session.home);
    work = mkdtempSync(join(tmpdir(), 'tavro-e2e-work-'));
  });
  after(async () => {
    await session?.close();
    await fake?.stop();
    if (work) rmSync(work, { recursive: true, force: true });
  });
  beforeEach(async () => {
    await fake.reset();
  });

  const localCommand = (operation, payload) => session.localCommand(operation, payload);

  // Apply and disconnect refuse while a process of the agent's name runs anywhere
  // on the machine; on a shared machine another test's fake of that name may be
  // running for a moment, so such a refusal is asked again for a while.
  async function changing(operation, payload) {
    const deadline = Date.now() + 30000;
    for (;;) {
      const outcome = await localCommand(operation, payload);
      if (outcome.ok || !String(outcome.error).startsWith('agent_running:') || Date.now() > deadline) return outcome;
      await new Promise((resolve) => setTimeout(resolve, 500));
    }
  }

  async function connect(request) {
    const preview = await localCommand('connection_preview', request);
    assert.equal(preview.ok, true, JSON.stringify(preview));
    const applied = await changing('connection_apply', { planId: preview.value.planId });
    assert.equal(applied.ok, true, JSON.stringify(applied));
    await localCommand('connection_cancel', { planId: preview.value.planId });
  }

  async function disconnect(agentId, payload = {}) {
    const detected = await localCommand('detect', { agentId, ...payload });
    assert.equal(detected.ok, true, JSON.stringify(detected));
    assert.equal(detected.value.connected, true, JSON.stringify(detected.value));
    const outcome = await changing('agent_disconnect', { agentId, backupId: detected.value.restoreBackupId, ...payload });
    assert.equal(outcome.ok, true, JSON.stringify(outcome));
    assert.equal(outcome.value.restored, true, JSON.stringify(outcome.value));
  }

  test('Claude Code: the key and the default model reach the gateway, and its picker offers the selection', async () => {
    const settings = join(home, '.claude', 'settings.json');
    mkdirSync(join(home, '.claude'), { recursive: true });
    const original = '{\n    "cleanupPeriodDays": 30,\n    "env": { "KEEP_ME": "1" }\n}\n';
    writeFileSync(settings, original);
    // Gateway model ids that Claude Code does not know itself: it drops picker rows
    // that name some of its own older models.
    const models = ['gw-coder-large', 'gw-coder-small', 'gw-reasoner'];
    await connect({ agentId: 'claude-cli', model: models[0], models, apiKey: 'sk-e2e-claude' });

    const claude = Peer.start('claude', ['-p', '--input-format', 'stream-json', '--output-format', 'stream-json', '--verbose'],
      // Its documented switch for traffic that a session does not need (update
      // checks, reports) keeps it to the gateway.
      { env: peerEnv(home, { NODE_EXTRA_CA_CERTS: ca(), CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC: '1' }), cwd: work });
    try {
      // The answer to `initialize` lists the models that its picker offers.
      claude.send({ type: 'control_request', request_id: 'init-1', request: { subtype: 'initialize' } });
      const init = await claude.message((m) => m.type === 'control_response' && m.response?.request_id === 'init-1');
      assert.equal(init.response.subtype, 'success', JSON.stringify(init));
      // Its own "default" row aside, the picker holds the selected models in their
      // order, and none of its built-in ones.
      const offered = init.response.response.models.filter((m) => m.value !== 'default');
      assert.deepEqual(offered.map((m) => m.value), models, JSON.stringify(offered));
      for (const row of offered) assert.equal(row.resolvedModel, row.value, JSON.stringify(row));

      claude.send({ type: 'user', message: { role: 'user', content: 'Say hello.' } });
      const first = await requestTo(fake, claude, (r) => r.method === 'POST' && r.target.startsWith('/v1/messages'),
        'to /v1/messages');
      assert.equal(header(first, 'authorization'), 'Bearer sk-e2e-claude');
      assert.equal(JSON.parse(first.body).model, models[0]);
    } finally {
      await claude.stop();
    }
    for (const request of await fake.requests()) {
      const authorization = header(request, 'authorization');
      if (authorization !== null) assert.equal(authorization, 'Bearer sk-e2e-claude', request.target);
    }

    await disconnect('claude-cli');
    assert.equal(readFileSync(settings, 'utf8'), original);
  });

  test('Codex CLI: the key and the default model reach the gateway', async () => {
    const codexHome = join(home, '.codex');
    mkdirSync(codexHome, { recursive: true });
    const original = '# kept as the user wrote it\nmodel = "o3"   # their own\n';
    writeFileSync(join(codexHome, 'config.toml'), original);
    await connect({ agentId: 'codex-cli', home: codexHome, model: 'gpt-5.4', models: ['gpt-5.4', 'gpt-5.4-mini'],
      apiKey: 'sk-e2e-codex' });
    assert.equal(existsSync(join(codexHome, 'auth.json')), true);

    const codex = Peer.start('codex', ['exec', '--skip-git-repo-check', 'Say hello.'],
      { env: peerEnv(home, { CODEX_HOME: codexHome, SSL_CERT_FILE: ca() }), cwd: work });
    codex.child.stdin.end();  // the prompt is the argument: nothing more to read
    try {
      const first = await requestTo(fake, codex, (r) => r.target === '/v1/responses', 'to /v1/responses');
      assert.equal(header(first, 'authorization'), 'Bearer sk-e2e-codex');
      // The first model request with a body; before it Codex may try a WebSocket
      // on the same path, which the fake does not take.
      const turn = await requestTo(fake, codex, (r) => r.method === 'POST' && r.target === '/v1/responses',
        'with a body to /v1/responses');
      assert.equal(header(turn, 'authorization'), 'Bearer sk-e2e-codex');
      assert.equal(JSON.parse(turn.body).model, 'gpt-5.4');
    } finally {
      await codex.stop();
    }

    await disconnect('codex-cli', { home: codexHome });
    assert.equal(readFileSync(join(codexHome, 'config.toml'), 'utf8'), original);
    assert.equal(existsSync(join(codexHome, 'auth.json')), false);
    assert.equal(existsSync(join(codexHome, 'tavro-models.json')), false);
  });
});
