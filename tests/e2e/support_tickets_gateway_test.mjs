// A support ticket with a file, through the real page in the real window: signed
// in against the fake gateway, the ticket typed and the file picked with WebDriver
// element commands, and the gateway receiving the web view's multipart body with
// the file's exact bytes under the boundary that the page read from its encoder.
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import { FakeGateway, loopbackGatewayPort } from './fake_gateway.mjs';
import { ENTER, sign_in_through_page, text_when } from './page_sign_in.mjs';
import { Session } from './webdriver.mjs';

const port = loopbackGatewayPort();

// Every byte value, line breaks and a line that looks like a boundary: what a
// careless encoder or a text conversion on the way would change.
function attachment_bytes() {
  const all = Buffer.from(Array.from({ length: 256 }, (_, i) => i));
  return Buffer.concat([all, Buffer.from('\r\n--\r\n\n\r'), all.reverse()]);
}

// The parts of a multipart body: {head, content} with the content as exact bytes.
function parts_of(body, boundary) {
  const delimiter = Buffer.from(`--${boundary}`);
  const parts = [];
  let at = body.indexOf(delimiter);
  assert.equal(at, 0, 'the body starts with its first delimiter');
  for (;;) {
    at += delimiter.length;
    if (body.subarray(at, at + 2).toString() === '--') break;
    const next = body.indexOf(Buffer.concat([Buffer.from('\r\n'), delimiter]), at);
    assert.ok(next > 0, 'every part is closed by a delimiter');
    const part = body.subarray(at + 2, next);
    const head_end = part.indexOf('\r\n\r\n');
    parts.push({ head: part.subarray(0, head_end).toString(), content: part.subarray(head_end + 4) });
    at = next + 2;
  }
  return parts;
}

describe('a support ticket through the page', { skip: port === null && 'this build does not use a loopback gateway' }, () => {
  let fake;
  let home;
  let files;
  before(async () => {
    fake = await FakeGateway.start(port);
    home = mkdtempSync(join(tmpdir(), 'tavro-e2e-tickets-'));
    files = mkdtempSync(join(tmpdir(), 'tavro-e2e-ticket-files-'));
  });
  after(async () => {
    await fake?.stop();
    rmSync(home, { recursive: true, force: true });
    rmSync(files, { recursive: true, force: true });
  });

  test('a new ticket with an attachment reaches the gateway with the file byte for byte', async () => {
    const bytes = attachment_bytes();
    const path = join(files, 'trace.bin');
    writeFileSync(path, bytes);
    await fake.script('/client/support/tickets/config', {
      json: {
        code: '200',
        codeMsg: 'success',
        data: { categories: [{ code: 1, labelEn: 'Account' }, { code: 2, labelEn: 'Connection' }], maxCountPerMessage: 3 },
      },
    });

    const session = await Session.start({ home });
    try {
      // The support tickets are the English page's: the page reads its language as it loads.
      await session.element('#tavro-login-form');
      await session.execute(`localStorage.setItem('tavro.language', 'en');`);
      await session.request('POST', `/session/${session.id}/refresh`, {});
      await sign_in_through_page(session);

      // The support pill follows the invite pill: an update button, which another
      // test's fake web site may offer meanwhile, wears the same class before them.
      await session.type('.header-actions > .invite-pill + .support-pill', ENTER);
      await session.type('.ticket-list-heading button', ENTER);
      await session.element('select[name="category"]:not([disabled])');
      await session.type('input[name="title"]', 'Codex stops after ten minutes');
      await session.type('select[name="category"]', 'Connection');
      await session.type('textarea[name="description"]', 'It stops and prints a timeout.');
      await session.element('#ticket-captcha-code:not([disabled])');
      await session.type('#ticket-captcha-code', '4821');
      await session.type('input[type="file"]', path);
      await text_when(session, '.ticket-file-list', (text) => text.includes('trace.bin'));
      await session.type('.ticket-submit:not([disabled])', ENTER);
      await text_when(session, '.ticket-content .MuiAlert-colorSuccess', (text) => text.trim() === 'Ticket submitted.');
    } finally {
      await session.close();
    }

    const sent = (await fake.requests()).filter((request) => request.target === '/client/support/tickets/create');
    assert.equal(sent.length, 1);
    const type = sent[0].headers.find((line) => line.toLowerCase().startsWith('content-type:'));
    const boundary = /^Content-Type: multipart\/form-data; boundary=([A-Za-z0-9'+\-._]{1,70})$/.exec(type)?.[1];
    assert.ok(boundary, type);
    assert.ok(sent[0].headers.includes('Authorization: Bearer session-token-1'));
    const parts = parts_of(Buffer.from(sent[0].bodyBase64, 'base64'), boundary);
    assert.deepEqual(
      parts.slice(0, 5).map((part) => [part.head, part.content.toString()]),
      [
        ['Content-Disposition: form-data; name="category"', '2'],
        ['Content-Disposition: form-data; name="title"', 'Codex stops after ten minutes'],
        ['Content-Disposition: form-data; name="description"', 'It stops and prints a timeout.'],
        ['Content-Disposition: form-data; name="captchaId"', 'c-1'],
        ['Content-Disposition: form-data; name="captchaCode"', '4821'],
      ],
    );
    assert.equal(parts.length, 6);
    assert.match(parts[5].head, /^Content-Disposition: form-data; name="files"; filename="trace.bin"\r\nContent-Type: /);
    assert.ok(parts[5].content.equals(bytes), 'the file arrives with its exact bytes');
  });
});
