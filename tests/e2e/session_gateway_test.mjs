// Sign-in through the real page bridge against the fake gateway program, then a
// restart of the program in the same home (and the same keyring session) that
// restores the saved session; a ticket with raw attachment bytes; sign-out.
import assert from 'node:assert/strict';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import { FakeGateway, loopbackGatewayPort } from './fake_gateway.mjs';
import { saved_session_file } from './saved_session.mjs';
import { Session } from './webdriver.mjs';

const port = loopbackGatewayPort();

const invoke = (session, command, args) => session.invoke(command, args);

function gateway(session, operation, payload) {
  return invoke(session, 'gateway_request', { operation, payload });
}

describe('session through the page', { skip: port === null && 'this build does not use a loopback gateway' }, () => {
  let fake;
  let home;
  let session;
  before(async () => {
    fake = await FakeGateway.start(port);
    home = mkdtempSync(join(tmpdir(), 'tavro-e2e-session-'));
  });
  after(async () => {
    await session?.close();
    await fake?.stop();
    rmSync(home, { recursive: true, force: true });
  });

  test('signs in, survives a restart, sends a ticket byte for byte and signs out', async () => {
    session = await Session.start({ home });
    assert.deepEqual(await invoke(session, 'session_restore', {}), { ok: true, value: null });

    const login = await gateway(session, 'login', { email: 'user@example.com', password: 'pw-1' });
    assert.equal(login.ok, true, JSON.stringify(login));
    const challenge = login.value.challenge.loginChallengeToken;
    assert.equal((await gateway(session, 'sendCode', { loginChallengeToken: challenge })).ok, true);
    const refused = await gateway(session, 'verifyCode', { loginChallengeToken: challenge, verificationCode: '12345' });
    assert.equal(refused.error, '{"code":"400","message":"Verification code must contain six digits","status":null}');

    const verified = await gateway(session, 'verifyCode', { loginChallengeToken: challenge, verificationCode: '123456' });
    assert.equal(verified.ok, true, JSON.stringify(verified));
    assert.equal(verified.value.sessionPersistence, 'dpapi');
    assert.equal(verified.value.session.user.userId, 'u-1');
    assert.equal('token' in verified.value.session, false);
    assert.equal(JSON.stringify(verified).includes('session-token-1'), false);

    const file = saved_session_file(home);
    assert.ok(file, 'the sign-in saved the session');
    assert.equal(readFileSync(file).includes('session-token-1'), false, 'the saved session is protected');

    await session.close();
    session = undefined;
    await fake.reset();

    // The program again, in the same home.
    session = await Session.start({ home });
    const restored = await invoke(session, 'session_restore', {});
    assert.equal(restored.ok, true, JSON.stringify(restored));
    assert.equal(restored.value.userId, 'u-1');
    assert.equal(restored.value.nickname, 'Test User');
    const [profile] = await fake.requests();
    assert.equal(profile.target, '/client/dashboard/profile');
    assert.ok(profile.headers.includes('Authorization: Bearer session-token-1'), profile.headers.join('\n'));

    // A ticket with attachments: raw bytes with the boundary in a header.
    const bytes = [...'--b1\r\n'].map((c) => c.charCodeAt(0)).concat([0, 255, 13, 10, 0x80, 0]);
    const ticket = await session.execute(
      `try {
         const answer = await window.__TAVRO__.invoke('create_ticket_with_attachments', new Uint8Array(arguments[0]),
                                                      { headers: { 'X-Tavro-Boundary': 'b1' } });
         return { ok: true, value: answer };
       } catch (error) { return { ok: false, error }; }`,
      bytes,
    );
    assert.equal(ticket.ok, true, JSON.stringify(ticket));
    assert.equal(ticket.value.ticket.ticketNo, 'T-1001');
    // The page re-checks its own sign-in when the window comes back: its requests may interleave.
    const sent = (await fake.requests()).filter((request) => request.method === 'POST').at(-1);
    assert.equal(sent.target, '/client/support/tickets/create');
    assert.deepEqual([...Buffer.from(sent.bodyBase64, 'base64')], bytes);
    assert.ok(sent.headers.includes('Content-Type: multipart/form-data; boundary=b1'), sent.headers.join('\n'));
    const jsonTicket = await invoke(session, 'create_ticket_with_attachments', { title: 'not a document' });
    assert.equal(jsonTicket.error, '{"code":"400","message":"Invalid attachment form boundary","status":null}');
    // The boundary of a JSON body reaches the command too: it is the body that is wrong.
    const tickets = async () => (await fake.requests()).filter((request) => request.target.startsWith('/client/support/'));
    const sentSoFar = (await tickets()).length;
    const boundaryOnJson = await session.invoke('create_ticket_with_attachments', { title: 'not a document' },
      { headers: { 'X-Tavro-Boundary': 'b1' } });
    assert.equal(boundaryOnJson.error, '{"code":"400","message":"Missing attachment form data","status":null}');
    assert.equal((await tickets()).length, sentSoFar, 'nothing was sent');

    assert.deepEqual(await gateway(session, 'logout', {}), { ok: true, value: null });
    assert.equal(readFileSync(file).length, 0, 'the sign-out emptied the saved session');
    assert.deepEqual(await invoke(session, 'session_restore', {}), { ok: true, value: null });
    assert.equal(
      (await gateway(session, 'keys', { pageNo: 1, pageSize: 20 })).error,
      '{"code":"401","message":"Login required","status":401}',
    );
  });
});
