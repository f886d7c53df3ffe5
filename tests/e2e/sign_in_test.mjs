// Signing in through the real page in the real window, against the fake gateway and
// a real keyring: typed with WebDriver element commands, kept across a restart of
// the program, and ended by the sign-out, after which the next start signs in anew.
import assert from 'node:assert/strict';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import { FakeGateway, loopbackGatewayPort } from './fake_gateway.mjs';
import { ENTER, sign_in_through_page } from './page_sign_in.mjs';
import { saved_session_file } from './saved_session.mjs';
import { Session } from './webdriver.mjs';

const port = loopbackGatewayPort();

describe('signing in through the page', { skip: port === null && 'this build does not use a loopback gateway' }, () => {
  let fake;
  let home;
  before(async () => {
    fake = await FakeGateway.start(port);
    home = mkdtempSync(join(tmpdir(), 'tavro-e2e-sign-in-'));
  });
  after(async () => {
    await fake?.stop();
    rmSync(home, { recursive: true, force: true });
  });

  test('sign in with the e-mail code, stay signed in across a restart, sign out', async () => {
    const first = await Session.start({ home });
    try {
      await first.execute(`localStorage.setItem('tavro.language', 'en');`);
      await sign_in_through_page(first);
      const targets = (await fake.requests()).map((request) => request.target);
      assert.deepEqual(targets.filter((target) => target.startsWith('/client/account/')), [
        '/client/account/login',
        '/client/account/login/email-verification-code',
        '/client/account/login/verify-email-code',
      ]);
      const [login] = (await fake.requests()).filter((request) => request.target === '/client/account/login');
      assert.equal(login.body, '{"email":"user@example.com","password":"pw-1"}');
      assert.ok(saved_session_file(home), 'the sign-in saved the session');
    } finally {
      await first.close();
    }

    const second = await Session.start({ home });
    try {
      await second.element('.masthead .profile-button');
      assert.equal(await second.execute(`return document.querySelector('#tavro-login-form') === null;`), true);
      await second.type('.profile-button', ENTER);
      await second.type('.profile-menu li:last-child', ENTER);
      await second.element('#tavro-login-form');
      assert.equal(readFileSync(saved_session_file(home)).length, 0, 'the sign-out emptied the saved session');
    } finally {
      await second.close();
    }

    const third = await Session.start({ home });
    try {
      await third.element('#tavro-login-form');
      assert.equal(await third.execute(`return document.querySelector('.masthead') === null;`), true);
    } finally {
      await third.close();
    }
  });
});
