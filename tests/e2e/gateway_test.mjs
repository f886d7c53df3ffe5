// gateway_request through the real page bridge, the real HTTPS client and the
// build's own gateway origin and CA, against the fake gateway program.
import assert from 'node:assert/strict';
import { after, before, beforeEach, describe, test } from 'node:test';

import { FakeGateway, loopbackGatewayPort } from './fake_gateway.mjs';
import { Session } from './webdriver.mjs';

const port = loopbackGatewayPort();

describe('gateway_request', { skip: port === null && 'this build does not use a loopback gateway' }, () => {
  let fake;
  let session;
  before(async () => {
    fake = await FakeGateway.start(port);
    session = await Session.start();
  });
  after(async () => {
    await session?.close();
    await fake?.stop();
  });
  beforeEach(async () => {
    await fake.reset();
  });

  const call = (args) => session.invoke('gateway_request', args);

  test('answers the data of the gateway over TLS with the fixed User-Agent', async () => {
    const outcome = await call({ operation: 'codexModels', payload: {} });
    assert.equal(outcome.ok, true, JSON.stringify(outcome));
    assert.deepEqual(outcome.value.map((m) => m.modelCode), ['gpt-5', 'claude-sonnet-4']);
    const [request] = await fake.requests();
    assert.equal(request.method, 'GET');
    assert.equal(request.target, '/client/models/codex');
    assert.deepEqual(request.headers, [
      `Host: 127.0.0.1:${port}`,
      'User-Agent: TavroDesktop/1.0',
      'Accept: application/json',
    ]);
  });

  test('sends the model key exactly as given and reshapes the model list', async () => {
    await fake.script('/v1/models', { json: ['gpt-5', { name: 'kimi-k2' }] });
    const outcome = await call({ operation: 'models', payload: null, modelKey: ' sk-e2e ' });
    assert.deepEqual(outcome, {
      ok: true,
      value: { data: [{ id: 'gpt-5' }, { id: 'kimi-k2', name: 'kimi-k2' }], object: 'list' },
    });
    const [request] = await fake.requests();
    assert.ok(request.headers.includes('Authorization: Bearer  sk-e2e '), request.headers.join('\n'));
  });

  test('signed out, a session operation rejects with the JSON text of the error and sends nothing', async () => {
    const outcome = await call({ operation: 'keys', payload: { pageNo: 1, pageSize: 20 } });
    assert.deepEqual(outcome, {
      ok: false,
      type: 'string',
      error: '{"code":"401","message":"Login required","status":401}',
    });
    assert.deepEqual(await fake.requests(), []);
  });

  test('a gateway error reaches the page scrubbed of the password, with Retry-After', async () => {
    await fake.script('/client/account/login', {
      status: 429,
      headers: ['Retry-After: 7'],
      json: { code: 'ACC_011', codeMsg: 'Too many tries with p"w\\1' },
    });
    const outcome = await call({ operation: 'login', payload: { email: 'a@b.c', password: 'p"w\\1' } });
    assert.equal(outcome.ok, false);
    assert.equal(
      outcome.error,
      '{"code":"ACC_011","message":"Too many tries with [REDACTED]","retryAfter":"7","status":429}',
    );
    const [request] = await fake.requests();
    assert.equal(request.body, '{"email":"a@b.c","password":"p\\"w\\\\1"}');
  });

  test('a public query is form-encoded and an unknown operation sends nothing', async () => {
    assert.equal((await call({ operation: 'publicModels', payload: { modelName: 'gpt 5' } })).ok, true);
    const unknown = await call({ operation: 'Login', payload: {} });
    assert.equal(unknown.error, '{"code":"unsupported_operation","message":"Unsupported Tavro operation","status":null}');
    const requests = await fake.requests();
    assert.deepEqual(requests.map((r) => r.target), ['/client/models?modelName=gpt+5']);
  });
});
