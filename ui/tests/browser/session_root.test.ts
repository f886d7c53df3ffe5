import type { Page } from '@playwright/test';

import { expect, stand_in, test, type Outcome } from './fixtures';
import { signed_in_bridge } from './workspace_fixtures';

// The page's clock stands still unless the test moves it.
async function freeze_clock(page: Page) {
  await page.clock.install({ time: 1_000_000 });
  await page.clock.pauseAt(1_000_000);
}

const store_error = (code: string) => ({ error: JSON.stringify({ code, message: 'Cannot read the saved session', status: null }) });
const user = { userId: 'u-1', email: 'user@example.com', nickname: 'Test User' };

async function start(page: Page, restore: Outcome, language: 'en' | 'zh' = 'en', frozen = false) {
  if (frozen) await freeze_clock(page);
  await page.addInitScript((lang) => localStorage.setItem('tavro.language', lang), language);
  const bridge = stand_in(page);
  await page.goto('/');
  await bridge.answer('session_restore', restore);
  return bridge;
}

// The restore screen finds its first answer in the table the page starts with.
test.describe('the restore screen', () => {
  test.use({ bridge: { session_restore: store_error('session_store_error') } });

  test('tries at 0, 1, 4, 14, 44 and 74 s while every attempt fails at once', async ({ page }) => {
    await freeze_clock(page);
    await page.goto('/');
    const bridge = stand_in(page);
    await page.clock.runFor(74_500);
    const times = (await bridge.calls('session_restore')).map((call) => call.at);
    expect(times.map((at) => at - times[0])).toEqual([0, 1_000, 4_000, 14_000, 44_000, 74_000]);
    await expect(page.getByRole('status')).toHaveText('Restoring your sign-in…');
  });

  test('the focus during a wait tries again at once', async ({ page }) => {
    await freeze_clock(page);
    await page.goto('/');
    const bridge = stand_in(page);
    await page.clock.runFor(14_100); // four attempts, now waiting 30 s
    expect(await bridge.calls('session_restore')).toHaveLength(4);
    await page.evaluate(() => window.dispatchEvent(new Event('focus')));
    await page.clock.runFor(10);
    expect(await bridge.calls('session_restore')).toHaveLength(5);
  });
});

test.describe('the restore screen with an attempt still running', () => {
  test.use({ bridge: { session_restore: { hold: 'restore' } } });

  test('shows no panel at 1,499 ms and the panel at 1,500 ms', async ({ page }) => {
    await freeze_clock(page);
    await page.goto('/');
    await expect(page.locator('.session-loading-icon')).toBeVisible();
    await page.clock.runFor(1_499);
    await expect(page.locator('.session-recovery')).toHaveCount(0);
    await page.clock.runFor(1);
    await expect(page.locator('.session-recovery')).toBeVisible();
    await expect(page.getByRole('status')).toHaveText('Restoring your sign-in…');
  });

  test('the escape leads to the sign-in screen at once; the late answer changes nothing', async ({ page }) => {
    await freeze_clock(page);
    await page.goto('/');
    await page.clock.runFor(1_500);
    await page.getByRole('button', { name: 'Sign in' }).click();
    await expect(page.locator('#tavro-login-form')).toBeVisible();
    expect(await stand_in(page).release('restore', { ok: user })).toBe(1);
    await page.clock.runFor(100);
    await expect(page.locator('#tavro-login-form')).toBeVisible();
    await expect(page.locator('.masthead')).toHaveCount(0);
  });
});

test.describe('the store codes', () => {
  test.use({ bridge: { session_restore: { hold: 'restore' } } });

  test('locked shows the keychain text, another failure the restoring text again', async ({ page }) => {
    await freeze_clock(page);
    await page.goto('/');
    const bridge = stand_in(page);
    await page.clock.runFor(1_500);
    await bridge.answer('session_restore', store_error('session_store_error'));
    await bridge.release('restore', store_error('session_store_locked'));
    await expect(page.getByRole('status')).toHaveText('Unlock your login keychain to resume automatically.');
    await page.clock.runFor(1_000);
    await expect(page.getByRole('status')).toHaveText('Restoring your sign-in…');
  });

  const endings: Array<[string, Outcome, string | null]> = [
    ['access: the notice and the way back', store_error('session_store_access'), 'Sign in again to save your session on this computer.Restore previous sign-in'],
    ['corrupt: the damaged record notice', store_error('session_store_corrupt'), 'Your saved sign-in could not be read. Sign in again.'],
    ['null: no notice and no toast', { ok: null }, null],
  ];
  for (const [name, outcome, notice] of endings) {
    test(`ends the restore: ${name}`, async ({ page }) => {
      await freeze_clock(page);
      await page.goto('/');
      await stand_in(page).release('restore', outcome);
      await expect(page.locator('#tavro-login-form')).toBeVisible();
      if (notice === null) await expect(page.locator('.auth-session-notice')).toHaveCount(0);
      else await expect(page.locator('.auth-session-notice')).toHaveText(notice);
      await expect(page.locator('.feedback-toast')).toHaveCount(0);
    });
  }

  test('"Restore previous sign-in" runs the restore again from its first attempt', async ({ page }) => {
    await freeze_clock(page);
    await page.goto('/');
    const bridge = stand_in(page);
    await bridge.release('restore', store_error('session_store_access'));
    await bridge.answer('session_restore', { ok: user });
    await page.getByRole('button', { name: 'Restore previous sign-in' }).click();
    await expect(page.locator('.masthead')).toBeVisible();
    expect(await bridge.calls('session_restore')).toHaveLength(2);
  });
});

test.describe('signed in', () => {
  test.use({ bridge: signed_in_bridge() });

  test('the masthead: brand, invite, support, the avatar with its tooltip and menu', async ({ page }) => {
    await start(page, { ok: user });
    await expect(page.locator('.masthead')).toBeVisible();
    await expect(page.locator('.profile-button')).toHaveText('T');
    await page.locator('.profile-button').hover();
    await expect(page.getByRole('tooltip')).toHaveText('user@example.com');
    await page.locator('.profile-button').click();
    const items = page.getByRole('menuitem');
    await expect(items).toHaveText(['user@example.com', 'Switch language: Chinese', 'Sign out']);
    await expect(items.first()).toHaveAttribute('aria-disabled', 'true');
  });

  test('the language item turns the page Chinese, stores zh and closes the menu', async ({ page }) => {
    await start(page, { ok: user });
    await page.locator('.profile-button').click();
    await page.getByRole('menuitem', { name: 'Switch language: Chinese' }).click();
    await expect(page.getByRole('menu')).toHaveCount(0);
    await expect(page.locator('.support-pill')).toHaveText('客服');
    expect(await page.evaluate(() => localStorage.getItem('tavro.language'))).toBe('zh');
    await page.locator('.profile-button').click();
    await expect(page.getByRole('menuitem').nth(1)).toHaveText('切换语言: English');
  });

  test('support in the Chinese page is the QR dialog', async ({ page }) => {
    await start(page, { ok: user }, 'zh');
    await page.locator('.support-pill').click();
    const dialog = page.getByRole('dialog', { name: '添加客服好友' });
    await expect(dialog.locator('img.support-qr')).toHaveAttribute('alt', 'Tavro 客服好友二维码');
    await page.keyboard.press('Escape');
    await expect(dialog).toHaveCount(0);
  });

  test('a user without a nickname shows the person icon', async ({ page }) => {
    await page.addInitScript(() => localStorage.setItem('tavro.language', 'en'));
    await page.goto('/');
    await stand_in(page).answer('session_restore', { ok: { userId: 'u-2', email: 'x@example.com', nickname: '' } });
    await page.evaluate(() => window.dispatchEvent(new Event('focus')));
    await expect(page.locator('.profile-button svg')).toBeVisible();
  });

  test('the five-minute re-check: null signs out with the expiry toast for 10 s', async ({ page }) => {
    const bridge = await start(page, { ok: user }, 'en', true);
    await expect(page.locator('.masthead')).toBeVisible();
    await page.locator('.profile-button').click();
    await bridge.answer('session_restore', { ok: null });
    await page.clock.runFor(299_000);
    expect(await bridge.calls('session_restore')).toHaveLength(1);
    await page.clock.runFor(1_000);
    await expect(page.locator('#tavro-login-form')).toBeVisible();
    await expect(page.getByRole('menu')).toHaveCount(0);
    const toast = page.getByRole('alert').filter({ hasText: 'Your sign-in expired. Please sign in again.' });
    await expect(toast).toBeVisible();
    await page.clock.runFor(9_900);
    await expect(toast).toBeVisible();
    await page.clock.runFor(200);
    await expect(toast).toHaveCount(0);
  });

  test('a re-check answering another user replaces the held one; a failing one changes nothing', async ({ page }) => {
    const bridge = await start(page, { ok: user });
    await expect(page.locator('.profile-button')).toHaveText('T');
    await bridge.answer('session_restore', { error: store_error('session_store_error').error });
    await page.evaluate(() => window.dispatchEvent(new Event('online')));
    await expect(page.locator('.profile-button')).toHaveText('T');
    await bridge.answer('session_restore', { ok: { userId: 'u-9', email: 'other@example.com', nickname: 'Other' } });
    await page.evaluate(() => window.dispatchEvent(new Event('focus')));
    await expect(page.locator('.profile-button')).toHaveText('O');
    await expect(page.locator('.feedback-toast')).toHaveCount(0);
  });

  test('sign-out clicked twice sends one logout without a model key', async ({ page }) => {
    const bridge = await start(page, { ok: user });
    await bridge.answer('gateway_request:logout', { hold: 'logout', then: { ok: null } });
    await page.locator('.profile-button').click();
    const item = page.getByRole('menuitem', { name: 'Sign out' });
    await item.evaluate((element: HTMLElement) => {
      element.click();
      element.click();
    });
    expect(await bridge.release('logout')).toBe(1);
    await expect(page.locator('#tavro-login-form')).toBeVisible();
    const calls = await bridge.calls('gateway_request:logout');
    expect(calls.map((call) => call.args)).toEqual([{ operation: 'logout', payload: {} }]);
  });

  const outcomes: Array<[string, string, boolean]> = [
    ['the saved copy could not be removed: stays signed in', '{"code":"session_store_clear","message":"Cannot remove the saved session","status":null}', false],
    ['the session lock: stays signed in', '{"code":"session_lock","message":"Cannot access session","status":null}', false],
    ['a bridge argument error: stays signed in', 'invalid args `payload` for command `gateway_request`', false],
    ['no connection: signs out', '{"code":"network_error","message":"Cannot connect to Tavro","status":null}', true],
    ['a gateway answer: signs out', '{"code":"SYS_500","message":"Gateway down","status":503}', true],
  ];
  for (const [name, rejection, signs_out] of outcomes) {
    test(`a failed sign-out, ${name}`, async ({ page }) => {
      const bridge = await start(page, { ok: user });
      await bridge.answer('gateway_request:logout', { error: rejection });
      await page.locator('.profile-button').click();
      await page.getByRole('menuitem', { name: 'Sign out' }).click();
      await expect(page.getByRole('alert')).toBeVisible();
      await expect(page.locator('#tavro-login-form')).toHaveCount(signs_out ? 1 : 0);
      await expect(page.locator('.masthead')).toHaveCount(signs_out ? 0 : 1);
    });
  }
});
