import type { Page } from '@playwright/test';

import { expect, stand_in, test } from './fixtures';
import { signed_in_bridge } from './workspace_fixtures';

const T0 = 5_000_000;
const offer = (version: string, notes: string | null = null) => ({ ok: { version, currentVersion: '0.1.46', notes } });
const update_button = (page: Page) => page.locator('.header-actions').getByRole('button', { name: 'Update' });
const dialog = (page: Page) => page.getByRole('dialog', { name: 'Update Tavro Connect' });

async function frozen(page: Page) {
  await page.clock.install({ time: T0 });
  await page.clock.pauseAt(T0);
  await page.goto('/');
  await expect(page.locator('.masthead')).toBeVisible();
}

// The times of the checks, in seconds from the start.
async function check_times(page: Page) {
  return (await stand_in(page).calls('app_update_check')).map((call) => Math.round((call.at - T0) / 1000));
}

test.describe('the schedule', () => {
  test.use({ bridge: signed_in_bridge({ app_update_check: { error: 'updateNetwork' } }) });

  test('failures wait 60, 120, 240, 480 s and so on; a success waits six hours', async ({ page }) => {
    await frozen(page);
    await page.clock.runFor(1_900_000);
    expect(await check_times(page)).toEqual([0, 60, 180, 420, 900, 1860]);
    await stand_in(page).answer('app_update_check', { ok: null });
    await page.clock.runFor(2_000_000); // the wait after the sixth failure ends at 3780 s
    expect((await check_times(page)).slice(6)).toEqual([3780]);
    await page.clock.runFor(21_420_000); // to 25,320 s, a minute before the six hours end
    expect((await check_times(page)).slice(7)).toEqual([]);
    await page.clock.runFor(120_000);
    expect((await check_times(page)).slice(7)).toEqual([3780 + 21_600]);
  });

  test('the back-off reaches six hours from the tenth failure on', async ({ page }) => {
    await frozen(page);
    await page.clock.runFor(36 * 3_600_000);
    const times = await check_times(page);
    const waits = times.slice(1).map((t, i) => t - times[i]);
    expect(waits.slice(0, 9)).toEqual([60, 120, 240, 480, 960, 1920, 3840, 7680, 15360]);
    expect(waits.slice(9)).toEqual(waits.slice(9).map(() => 21_600));
  });

  test('no check while the window is hidden; the next visibility change checks', async ({ page }) => {
    await frozen(page);
    await page.evaluate(() => Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => 'hidden' }));
    await page.clock.runFor(600_000);
    expect(await check_times(page)).toEqual([0]);
    await page.evaluate(() => {
      Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => 'visible' });
      document.dispatchEvent(new Event('visibilitychange'));
    });
    await page.clock.runFor(10);
    expect(await check_times(page)).toEqual([0, 600]);
  });
});

test.describe('with an offer', () => {
  test.use({ bridge: signed_in_bridge({ app_update_check: offer('0.2.0', 'Faster <b>start</b>\nFixed a bug') }) });

  test('the button opens the dialog with the versions and the notes as plain text', async ({ page }) => {
    await page.goto('/');
    await update_button(page).click();
    await expect(dialog(page).locator('.update-versions')).toHaveText('0.1.46 → 0.2.0');
    const notes = dialog(page).locator('.update-notes');
    await expect(notes).toHaveText('Faster <b>start</b>\nFixed a bug');
    expect(await notes.locator('b').count()).toBe(0);
    expect((await notes.boundingBox())!.height).toBeGreaterThan(30); // two lines
    await expect(dialog(page).getByRole('button')).toHaveText(['Later', 'Download update']);
  });

  test('download with its percent, then install', async ({ page }) => {
    await page.goto('/');
    const bridge = stand_in(page);
    await bridge.answer('app_update_download', { hold: 'download', then: { ok: null } });
    await bridge.answer('app_update_install', { hold: 'install' });
    await update_button(page).click();
    await dialog(page).getByRole('button', { name: 'Download update' }).click();
    const status = dialog(page).locator('.update-status');
    await expect(status).toHaveText('Downloading');
    await expect(dialog(page).getByRole('button', { name: 'Download update' })).toBeDisabled();
    await expect(dialog(page).getByRole('button', { name: 'Close' })).toBeVisible();
    await bridge.send('download', [{ received: 0, total: 1000 }, { received: 999, total: 1000 }]);
    await expect(status).toHaveText('Downloading 99%');
    await expect(dialog(page).getByRole('progressbar')).toHaveAttribute('aria-valuenow', '99');
    await bridge.send('download', [{ received: 1200, total: 1000 }]);
    await expect(status).toHaveText('Downloading 100%');
    await bridge.send('download', [{ received: 5, total: null }]);
    await expect(status).toHaveText('Downloading');
    await expect(dialog(page).getByRole('progressbar')).not.toHaveAttribute('aria-valuenow', /./);
    await bridge.release('download');
    await dialog(page).getByRole('button', { name: 'Install and restart' }).click();
    await expect(status).toHaveText('Preparing to install. Waiting for local operations…');
    const [download] = await bridge.calls('app_update_download');
    expect(download.args).toEqual({ version: '0.2.0', progress: '[channel 1]' });
    expect((await bridge.calls('app_update_install')).map((call) => call.args)).toEqual([{ version: '0.2.0' }]);
  });

  const failures: Array<[string, string]> = [
    ['updateBusy', 'Another update is in progress.'],
    ['updateChanged', 'The available release has changed. Check again.'],
    ['updateNetwork', 'The update service is unavailable. Please try again.'],
    ['updateSignature', 'The package signature could not be verified. Download it again.'],
    ['updatePermission', 'The app cannot be replaced. Install manually.'],
    ['updateSpace', 'Free up disk space and try again.'],
    ['updateInstallError', 'Installation failed. Retry or install manually.'],
    ['updateDownload', 'Download update'],
    ['updateNoSuchText', 'The update service is unavailable. Please try again.'],
    ['invalid args `version` for command `app_update_download`', 'The update service is unavailable. Please try again.'],
  ];
  for (const [rejection, shown] of failures) {
    test(`a failed download: ${rejection}`, async ({ page }) => {
      await page.goto('/');
      const bridge = stand_in(page);
      await bridge.answer('app_update_download', { error: rejection });
      await update_button(page).click();
      await dialog(page).getByRole('button', { name: 'Download update' }).click();
      await expect(dialog(page).locator('.MuiAlert-root')).toHaveText(shown);
      await expect(dialog(page).getByRole('button')).toHaveText(['Later', 'Download installer', 'Download update']);
    });
  }

  test('updateChanged checks again at once; the manual action opens the installer and hides its button while it runs', async ({ page }) => {
    await page.goto('/');
    const bridge = stand_in(page);
    await bridge.answer('app_update_download', { error: 'updateChanged' });
    await update_button(page).click();
    const checks = (await bridge.calls('app_update_check')).length;
    await dialog(page).getByRole('button', { name: 'Download update' }).click();
    await expect.poll(async () => (await bridge.calls('app_update_check')).length).toBe(checks + 1);
    await bridge.answer('app_update_manual', { hold: 'manual', then: { error: 'updateNetwork' } });
    await dialog(page).getByRole('button', { name: 'Download installer' }).click();
    await expect(dialog(page).getByRole('button', { name: 'Download installer' })).toHaveCount(0);
    await bridge.release('manual');
    await expect(dialog(page).getByRole('button', { name: 'Download installer' })).toBeVisible();
    expect((await bridge.calls('app_update_manual')).map((call) => call.args)).toEqual([{ version: '0.2.0' }]);
  });
});

test.describe('a check that an action overtook', () => {
  test.use({ bridge: signed_in_bridge({ app_update_check: offer('0.2.0') }) });

  test('has its answer dropped, and no check runs while an action does', async ({ page }) => {
    await frozen(page);
    const bridge = stand_in(page);
    await expect(update_button(page)).toBeVisible();
    await bridge.answer('app_update_check', { hold: 'check' });
    await page.clock.runFor(21_600_000); // the next check, now held
    expect(await bridge.held('check')).toBe(1);
    await bridge.answer('app_update_download', { hold: 'download' });
    await update_button(page).click();
    await dialog(page).getByRole('button', { name: 'Download update' }).click();
    await bridge.release('check', offer('0.3.0'));
    await page.clock.runFor(2 * 3_600_000); // every tick meanwhile finds the download running
    await expect(dialog(page).locator('.update-versions')).toHaveText('0.1.46 → 0.2.0');
    await expect(dialog(page).locator('.update-status')).toHaveText('Downloading');
    expect(await check_times(page)).toEqual([0, 21_600]);
  });

  test('a check answering null removes the button and closes the dialog', async ({ page }) => {
    await frozen(page);
    const bridge = stand_in(page);
    await update_button(page).click();
    await expect(dialog(page)).toBeVisible();
    await bridge.answer('app_update_check', { ok: null });
    await page.clock.runFor(21_600_000);
    await expect(dialog(page)).toHaveCount(0);
    await expect(update_button(page)).toHaveCount(0);
  });
});

test.describe('outside the shell', () => {
  test.use({ bridge: null });
  test('never checks and shows nothing (the page is on its sign-in screen)', async ({ page }) => {
    await page.goto('/');
    await expect(page.locator('#tavro-login-form')).toBeVisible();
    await expect(page.getByRole('button', { name: 'Update' })).toHaveCount(0);
  });
});
