import type { Page } from '@playwright/test';

import { expect, stand_in, test, type Outcome } from './fixtures';
import { detection, signed_in_bridge } from './workspace_fixtures';

const card = (page: Page, id: string) => page.locator(`[data-agent-id="${id}"]`);
const toast = (page: Page) => page.locator('.feedback-message');
const dialog = (page: Page) => page.getByRole('dialog');
const token = (n: number) => String(n).repeat(64).slice(0, 64);
const conflict = (backupId: string, n: number, files = ['config.toml']) => ({
  ok: { restored: false, conflict: { backupId, token: token(n), snapshotPath: `/data/native-backups/${backupId}/before-disconnect-${token(n)}`, files } },
});
const restored = { ok: { backupId: 'b-2', restored: true, restoredCount: 1, restartRequired: true } };

// The agent shows as given; the dialog opens from its card.
async function open_for(page: Page, id: string, extra: Record<string, unknown>, button = 'Disconnect Tavro') {
  await page.goto('/');
  const bridge = stand_in(page);
  await bridge.answer('local_command:detect', { ok: detection(id, extra) });
  await page.getByRole('button', { name: 'Refresh' }).click();
  await expect(page.getByRole('button', { name: 'Refresh' })).toBeEnabled();
  await card(page, id).getByRole('button', { name: button }).click();
  await expect(dialog(page)).toBeVisible();
  return bridge;
}

const connected = { connected: true, restoreBackupId: 'b-2', configuredModel: 'gpt-5' };

test.use({ bridge: signed_in_bridge() });

test.describe('the modes', () => {
  const rows: Array<[string, string, Record<string, unknown>, string, string, string]> = [
    ['a Codex disconnect', 'codex-cli', connected, 'Disconnect Tavro',
      'Disconnect Tavro · Codex CLI', 'ChatGPT Desktop and CLI (Codex) share settings. Disconnecting restores the previous configuration for both.'],
    ['another agent\'s disconnect', 'claude-cli', { ...connected, configuredModel: 'claude-sonnet-4' }, 'Disconnect Tavro',
      'Disconnect Tavro · Claude Code CLI', 'Disconnect and restore the settings from before this connection, including any model changes made through Tavro?'],
    ['restore only', 'claude-cli', { restoreBackupId: 'b-2' }, 'Restore configuration',
      'Restore configuration · Claude Code CLI', 'Disconnect and restore the settings from before this connection, including any model changes made through Tavro?'],
    ['restore only of a Codex agent', 'codex-desktop', { restoreBackupId: 'b-2' }, 'Restore configuration',
      'Restore configuration · Codex/ChatGPT Client', 'ChatGPT Desktop and CLI (Codex) share settings. Disconnecting restores the previous configuration for both.'],
  ];
  for (const [name, id, extra, button, title, description] of rows) {
    test(name, async ({ page }) => {
      await open_for(page, id, extra, button);
      await expect(page.getByRole('dialog', { name: title })).toBeVisible();
      await expect(page.locator('#agent-disconnect-description')).toHaveText(description);
      await expect(dialog(page).getByRole('button', { name: 'Cancel' })).toBeFocused();
      await expect(dialog(page).getByRole('button', { name: 'Confirm' })).toBeVisible();
    });
  }
});

test('a conflict turns into the review; confirming sends its token; a second conflict starts the review afresh', async ({ page }) => {
  const bridge = await open_for(page, 'codex-cli', connected);
  await bridge.answerOnce('local_command:agent_disconnect', conflict('b-2', 1, ['config.toml', 'auth.json']));
  await bridge.answerOnce('local_command:agent_disconnect', conflict('b-2', 2));
  await bridge.answerOnce('local_command:agent_disconnect', restored);
  await dialog(page).getByRole('button', { name: 'Confirm' }).click();
  await expect(page.getByRole('dialog', { name: 'Configuration files have changed · Codex CLI' })).toBeVisible();
  await expect(page.locator('#agent-disconnect-description')).toHaveText(
    'These files changed after connection. Continuing saves their current state and restores the backup from before the connection. Files created by the connection will be removed from their original location.');
  await expect(dialog(page).locator('li code')).toHaveText(['config.toml', 'auth.json']);
  await expect(dialog(page).locator('.restore-conflict-details p')).toHaveText(
    `The recovery copy will be saved in /data/native-backups/b-2/before-disconnect-${token(1)}`);
  await expect(dialog(page).getByRole('button', { name: 'Cancel' })).toBeFocused();

  await dialog(page).getByRole('button', { name: 'Save copy and restore' }).click();
  await expect(dialog(page).locator('li code')).toHaveText(['config.toml']);
  await expect(dialog(page).getByRole('button', { name: 'Cancel' })).toBeFocused();
  await dialog(page).getByRole('button', { name: 'Save copy and restore' }).click();
  await expect(dialog(page)).toHaveCount(0);
  const sent = (await bridge.calls('local_command:agent_disconnect')).map((call) => call.args.payload);
  expect(sent).toEqual([
    { backupId: 'b-2', agentId: 'codex-cli', home: '/home/u/.codex-cli', reviewConflicts: true },
    { backupId: 'b-2', agentId: 'codex-cli', home: '/home/u/.codex-cli', reviewConflicts: true, conflictToken: token(1) },
    { backupId: 'b-2', agentId: 'codex-cli', home: '/home/u/.codex-cli', reviewConflicts: true, conflictToken: token(2) },
  ]);
});

test('a conflict in an older backup marks it partly restored: cancelling says so and refreshes', async ({ page }) => {
  const bridge = await open_for(page, 'claude-cli', { ...connected, configuredModel: 'claude-sonnet-4' });
  await bridge.answerOnce('local_command:agent_disconnect', conflict('b-1', 3));
  await dialog(page).getByRole('button', { name: 'Confirm' }).click();
  await expect(dialog(page).locator('li code')).toHaveText(['config.toml']);
  const detects = (await bridge.calls('local_command:detect')).length;
  await page.keyboard.press('Escape');
  await expect(dialog(page)).toHaveCount(0);
  await expect(toast(page)).toHaveText('Newer configuration changes have been reverted. You can resume restoring the remaining backups later.');
  await expect.poll(async () => (await bridge.calls('local_command:detect')).length).toBe(detects + 6);
});

test('cancelling a review of the backup that was sent refreshes without the partial message', async ({ page }) => {
  const bridge = await open_for(page, 'codex-cli', connected);
  await bridge.answerOnce('local_command:agent_disconnect', conflict('b-2', 4));
  await dialog(page).getByRole('button', { name: 'Confirm' }).click();
  await expect(dialog(page).locator('li code')).toHaveText(['config.toml']);
  const detects = (await bridge.calls('local_command:detect')).length;
  await dialog(page).getByRole('button', { name: 'Cancel' }).click();
  await expect.poll(async () => (await bridge.calls('local_command:detect')).length).toBe(detects + 6);
  await expect(toast(page)).toHaveCount(0);
});

test.describe('the outcome after a restore, from the refreshed card', () => {
  const rows: Array<[string, Record<string, unknown> | 'failed', string, 'success' | 'info']> = [
    ['not connected any more', {}, 'Backup restored. Restart the target Agent.', 'success'],
    ['still connected without a backup', { connected: true }, 'Disconnected from this client and restored the original Tavro configuration.', 'success'],
    ['still connected with a backup', { connected: true, restoreBackupId: 'b-1' }, 'The previous configuration was restored, but the target is still connected to Tavro.', 'info'],
    ['with warnings', { warnings: ['invalid_config: bad'] }, 'Configuration restored. Refresh to check the current connection.', 'info'],
    ['its detect failed', 'failed', 'Configuration restored. Refresh to check the current connection.', 'info'],
  ];
  for (const [name, after, message, severity] of rows) {
    test(name, async ({ page }) => {
      const bridge = await open_for(page, 'workbuddy', connected);
      await bridge.answer('local_command:agent_disconnect', restored);
      await bridge.answer('local_command:detect', after === 'failed' ? { error: 'read_failed: x' } : { ok: detection('workbuddy', after) });
      await dialog(page).getByRole('button', { name: 'Confirm' }).click();
      await expect(toast(page)).toHaveText(message);
      await expect(toast(page)).toHaveClass(new RegExp(`MuiAlert-color${severity === 'success' ? 'Success' : 'Info'}`));
      await expect(dialog(page)).toHaveCount(0);
    });
  }
});

test.describe('a failed disconnect closes the dialog, refreshes, then tells', () => {
  const rows: Array<[string, string, 'info' | 'error']> = [
    ['connection_changed: Refresh this Agent before disconnecting', 'The connection changed. Review the refreshed status and try again.', 'info'],
    ['restore_conflict: Configuration differs from the applied backup', 'The configuration changed after connection. To protect your latest settings, nothing was overwritten. Quit the target Agent and retry, or right-click its card and select Diagnostics.', 'info'],
    ['agent_running: Close Codex first', 'Quit the agent using these configuration files, then retry the restore.', 'info'],
    ['operation_busy: Another Tavro process is changing this data directory', 'A configuration write is in progress. Retry after it finishes.', 'info'],
    ['unsafe_backup: The backup failed a check', 'Restore stopped because the backup failed a safety check. Check the backup files and restore paths.', 'error'],
    ['backup_missing: The backup is gone', 'backup_missing: The backup is gone', 'error'],
  ];
  for (const [rejection, message, severity] of rows) {
    test(rejection.split(':')[0], async ({ page }) => {
      const bridge = await open_for(page, 'codex-cli', connected);
      await bridge.answer('local_command:agent_disconnect', { error: rejection } as Outcome);
      const detects = (await bridge.calls('local_command:detect')).length;
      await dialog(page).getByRole('button', { name: 'Confirm' }).click();
      await expect(toast(page)).toHaveText(message);
      await expect(toast(page)).toHaveClass(new RegExp(`MuiAlert-color${severity === 'error' ? 'Error' : 'Info'}`));
      expect((await bridge.calls('local_command:detect')).length).toBe(detects + 6);
      await expect(dialog(page)).toHaveCount(0);
    });
  }
});

test('while the request runs: one call for a double Confirm, no dismissal, both buttons disabled', async ({ page }) => {
  const bridge = await open_for(page, 'codex-cli', connected);
  await bridge.answer('local_command:agent_disconnect', { hold: 'disconnect', then: restored });
  await dialog(page).getByRole('button', { name: 'Confirm' }).evaluate((button: HTMLElement) => {
    button.click();
    button.click();
  });
  await expect(dialog(page).getByRole('button', { name: 'Confirm' })).toBeDisabled();
  await expect(dialog(page).getByRole('button', { name: 'Cancel' })).toBeDisabled();
  await page.keyboard.press('Escape');
  await page.mouse.click(5, 5);
  await expect(dialog(page)).toBeVisible();
  expect(await bridge.held('disconnect')).toBe(1);
  await bridge.release('disconnect');
  await expect(dialog(page)).toHaveCount(0);
  expect(await bridge.calls('local_command:agent_disconnect')).toHaveLength(1);
});

test('the menu entry opens the same dialog', async ({ page }) => {
  await page.goto('/');
  await stand_in(page).answer('local_command:detect', { ok: detection('deepseek-harness', connected) });
  await page.getByRole('button', { name: 'Refresh' }).click();
  await expect(page.getByRole('button', { name: 'Refresh' })).toBeEnabled();
  await card(page, 'deepseek-harness').click({ button: 'right' });
  await page.getByRole('menuitem', { name: 'Disconnect Tavro' }).click();
  await expect(page.getByRole('dialog', { name: 'Disconnect Tavro · DeepSeek Harness' })).toBeVisible();
});
