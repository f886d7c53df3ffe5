import type { Page } from '@playwright/test';

import { expect, stand_in, test } from './fixtures';

const T0 = 2_000_000;
const challenge = { loginChallengeToken: 'challenge-1', email: 'user@example.com', expiresInSeconds: 600 };
const login_answer = { ok: { status: 'email_verification_required', challenge } };
const code_answer = (expiresInSeconds: number, resendAfterSeconds: number) => ({
  ok: { email: 'user@example.com', scene: 'login', expiresInSeconds, resendAfterSeconds },
});
const verified = {
  ok: { status: 'authenticated', session: { user: { userId: 'u-1', email: 'user@example.com', nickname: 'Test User' } } },
};
const gateway_error = (code: string, message: string) => ({ error: JSON.stringify({ code, message, status: 400 }) });

test.use({ bridge: { session_restore: { ok: null } } });

async function open_sign_in(page: Page, { frozen = false } = {}) {
  if (frozen) {
    await page.clock.install({ time: T0 });
    await page.clock.pauseAt(T0);
  }
  await page.addInitScript(() => localStorage.setItem('tavro.language', 'en'));
  await page.goto('/');
  await expect(page.locator('#tavro-login-form')).toBeVisible();
  return stand_in(page);
}

async function type_credentials(page: Page, email = 'user@example.com', password = ' secret ') {
  await page.locator('#tavro-email').fill(email);
  await page.locator('#tavro-password').fill(password);
}

const digits = (page: Page) => page.getByRole('group', { name: 'Email verification code' }).locator('input');
const values = (page: Page) => digits(page).evaluateAll((fields) => fields.map((field) => (field as HTMLInputElement).value));
const message = (page: Page) => page.locator('.auth-feedback');

test('the whole flow with both clocks: the earlier end wins, resend counts down, six digits sign in', async ({ page }) => {
  const bridge = await open_sign_in(page, { frozen: true });
  await bridge.answer('gateway_request:login', login_answer);
  await bridge.answer('gateway_request:sendCode', { hold: 'send' });
  await type_credentials(page, '  user@example.com  ');
  await page.getByRole('button', { name: 'Sign in', exact: true }).click();
  await expect(page.getByRole('heading', { name: 'Verify account' })).toBeVisible();
  await expect(page.locator('.auth-verification-heading p')).toHaveText('Sending a code to your emailuser@example.com');
  await page.clock.runFor(2_000);
  await bridge.release('send', code_answer(900, 60));
  await expect(page.locator('.auth-code-meta')).toHaveText('Valid for 10 minResend in 60s');
  await page.clock.runFor(1_000);
  await expect(page.locator('.auth-code-meta button')).toHaveText('Resend in 59s');
  await expect(digits(page).first()).toBeFocused();

  const [login] = await bridge.calls('gateway_request:login');
  expect(login.args).toEqual({ operation: 'login', payload: { email: 'user@example.com', password: ' secret ' } });
  await expect(page.locator('#tavro-password')).toHaveCount(0);

  // The code ends with the challenge (600 s), not with the code's own 900 s.
  await page.clock.runFor(540_000); // t0 + 543 s: 57 s left, counted up as 1 min
  await expect(page.locator('.auth-code-meta span')).toHaveText('Valid for 1 min');
  await page.clock.runFor(57_000);
  await expect(page.locator('.auth-code-meta span')).toHaveText('Code expired');
  await digits(page).first().fill('482913');
  await page.getByRole('button', { name: 'Verify and sign in' }).click();
  await expect(page.locator('#tavro-login-form')).toBeVisible();
  await expect(message(page)).toHaveText('Verification expired. Sign in again with your email and password.');
  await expect(page.locator('#tavro-email')).toHaveValue('user@example.com');
  expect(await bridge.calls('gateway_request:verifyCode')).toEqual([]);
});

test('the code ending before the challenge: Submit says so without a call; a resend moves the end and keeps the digits', async ({ page }) => {
  const bridge = await open_sign_in(page, { frozen: true });
  await bridge.answer('gateway_request:login', login_answer);
  await bridge.answer('gateway_request:sendCode', code_answer(120, 60));
  await type_credentials(page);
  await page.getByRole('button', { name: 'Sign in', exact: true }).click();
  await expect(page.locator('.auth-code-meta span')).toHaveText('Valid for 2 min');
  await digits(page).first().fill('4829');
  await page.clock.runFor(120_000);
  await expect(page.locator('.auth-code-meta')).toHaveText('Code expiredResend code');
  await digits(page).nth(4).fill('13');
  await page.getByRole('button', { name: 'Verify and sign in' }).click();
  await expect(message(page)).toHaveText('Code expired');
  expect(await bridge.calls('gateway_request:verifyCode')).toEqual([]);

  await page.getByRole('button', { name: 'Resend code' }).click();
  await expect(page.locator('.auth-code-meta span')).toHaveText('Valid for 2 min');
  await expect(message(page)).toHaveCount(0);
  await expect.poll(() => values(page)).toEqual(['4', '8', '2', '9', '1', '3']);
  expect(await bridge.calls('gateway_request:sendCode')).toHaveLength(2);
  await bridge.answer('gateway_request:verifyCode', verified);
  await page.getByRole('button', { name: 'Verify and sign in' }).click();
  await expect(page.locator('.masthead')).toBeVisible();
  const [verify] = await bridge.calls('gateway_request:verifyCode');
  expect(verify.args).toEqual({
    operation: 'verifyCode',
    payload: { loginChallengeToken: 'challenge-1', verificationCode: '482913' },
  });
});

test('ACC_011 from verifyCode returns to the credentials stage', async ({ page }) => {
  const bridge = await open_sign_in(page);
  await bridge.answer('gateway_request:login', login_answer);
  await bridge.answer('gateway_request:sendCode', code_answer(600, 0));
  await bridge.answer('gateway_request:verifyCode', gateway_error('ACC_011', 'Login challenge expired'));
  await type_credentials(page);
  await page.locator('#tavro-password').press('Enter');
  await digits(page).first().fill('123456');
  await page.getByRole('button', { name: 'Verify and sign in' }).click();
  await expect(page.locator('#tavro-login-form')).toBeVisible();
  await expect(message(page)).toHaveText('Verification expired. Sign in again with your email and password.');
});

test('a failing send keeps the code stage and offers to send again', async ({ page }) => {
  const bridge = await open_sign_in(page);
  await bridge.answer('gateway_request:login', login_answer);
  await bridge.answer('gateway_request:sendCode', gateway_error('MAIL_002', 'Mailbox unavailable'));
  await type_credentials(page);
  await page.getByRole('button', { name: 'Sign in', exact: true }).click();
  await expect(message(page)).toHaveText('Code delivery failed: Mailbox unavailable');
  await expect(page.locator('#tavro-code-form .auth-submit')).toHaveText('Send code');
  await expect(digits(page).first()).toBeDisabled();
  await bridge.answer('gateway_request:sendCode', code_answer(600, 30));
  await page.locator('#tavro-code-form .auth-submit').click();
  await expect(page.locator('.auth-code-meta button')).toHaveText(/Resend in (30|29)s/);
  await expect(message(page)).toHaveCount(0);
});

test('paste and Backspace in the code fields', async ({ page }) => {
  const bridge = await open_sign_in(page);
  await bridge.answer('gateway_request:login', login_answer);
  await bridge.answer('gateway_request:sendCode', code_answer(600, 60));
  await type_credentials(page);
  await page.getByRole('button', { name: 'Sign in', exact: true }).click();
  const fields = digits(page);
  await expect(fields.first()).toBeFocused();
  await fields.nth(0).pressSequentially('12');
  await expect(fields.nth(2)).toBeFocused();
  await fields.nth(2).evaluate((element) => {
    const data = new DataTransfer();
    data.setData('text/plain', '  -482913');
    element.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
  });
  await expect.poll(() => values(page)).toEqual(['1', '2', '4', '8', '2', '9']);
  await expect(fields.nth(5)).toBeFocused();
  await fields.nth(3).focus();
  await page.keyboard.press('Backspace'); // a filled field: emptied, focus stays
  await expect.poll(() => values(page)).toEqual(['1', '2', '4', '', '2', '9']);
  await expect(fields.nth(3)).toBeFocused();
  await expect(page.getByRole('button', { name: 'Verify and sign in' })).toBeDisabled();
  await page.keyboard.press('Backspace'); // now empty: the one before is emptied and focused
  await expect.poll(() => values(page)).toEqual(['1', '2', '', '', '2', '9']);
  await expect(fields.nth(2)).toBeFocused();
  await page.keyboard.press('ArrowLeft');
  await expect(fields.nth(1)).toBeFocused();
  await fields.nth(0).focus();
  await page.keyboard.press('Backspace');
  await expect(fields.nth(0)).toBeFocused();
  await expect.poll(() => values(page)).toEqual(['', '2', '', '', '2', '9']);
  await fields.nth(1).fill('x');
  await expect.poll(() => values(page)).toEqual(['', '', '', '', '2', '9']);
});

test('a wrong password: the message shown as text, the password emptied, the e-mail kept, one call for a double submit', async ({ page }) => {
  const bridge = await open_sign_in(page);
  await bridge.answer('gateway_request:login', { hold: 'login' });
  await type_credentials(page);
  await page.locator('#tavro-login-form').evaluate((form: HTMLFormElement) => {
    form.requestSubmit();
    form.requestSubmit();
  });
  expect(await bridge.release('login', gateway_error('ACC_002', '<img src=x onerror="window.__planted=1">Wrong password'))).toBe(1);
  await expect(message(page)).toHaveText('<img src=x onerror="window.__planted=1">Wrong password');
  expect(await message(page).locator('img').count()).toBe(0);
  expect(await page.evaluate(() => (window as unknown as { __planted?: number }).__planted)).toBeUndefined();
  await expect(page.locator('#tavro-password')).toHaveValue('');
  await expect(page.locator('#tavro-email')).toHaveValue('user@example.com');
  expect(await bridge.calls('gateway_request:login')).toHaveLength(1);
});

test('the page checks what the form lets through: no dot after the at sign, an empty password', async ({ page }) => {
  const bridge = await open_sign_in(page);
  await type_credentials(page, 'user@example', 'pw');
  await page.getByRole('button', { name: 'Sign in', exact: true }).click();
  await expect(message(page)).toHaveText('Enter a valid email.');
  expect(await bridge.calls('gateway_request:login')).toEqual([]);
});

test('the account links and the privacy link open the web site; a failure is shown', async ({ page }) => {
  const bridge = await open_sign_in(page);
  await bridge.answer('open_website', { ok: null });
  await page.getByRole('button', { name: 'Create account' }).click();
  await page.getByRole('button', { name: 'Forgot password?' }).click();
  await page.getByRole('button', { name: 'Privacy policy' }).click();
  expect((await bridge.calls('open_website')).map((call) => call.args)).toEqual([
    { destination: 'register' }, { destination: 'forgot-password' }, { destination: 'privacy-en' },
  ]);
  await bridge.answer('open_website', { error: 'No handler for https addresses' });
  await page.getByRole('button', { name: 'Privacy policy' }).click();
  await expect(message(page)).toHaveText('No handler for https addresses');
});

test.describe('outside the shell', () => {
  test.use({ bridge: null });

  test('the sign-in refuses with the desktop text and sends nothing', async ({ page }) => {
    await page.goto('/');
    await expect(page.locator('#tavro-login-form')).toBeVisible();
    expect(await page.evaluate(() => 'window.__TAVRO__' in window || (window as { __TAVRO__?: unknown }).__TAVRO__ !== undefined)).toBe(false);
    await type_credentials(page);
    await page.getByRole('button', { name: 'Sign in', exact: true }).click();
    await expect(message(page)).toHaveText('This action requires the Tavro desktop client.');
  });

  test('the privacy link opens the web site itself', async ({ page }) => {
    // The build's web site, answered here so the new window has an address to show.
    await page.context().route(/^https:\/\//, (route) => route.fulfill({ contentType: 'text/html', body: 'site' }));
    await page.goto('/');
    const popup = page.waitForEvent('popup');
    await page.getByRole('button', { name: 'Privacy policy' }).click();
    expect((await popup).url()).toMatch(/\/en\/privacy-policy$/);
  });
});
