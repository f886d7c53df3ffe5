import type { Page } from '@playwright/test';

import { expect, stand_in, test } from './fixtures';
import { card_order, detection, signed_in_bridge } from './workspace_fixtures';

const card = (page: Page, id: string) => page.locator(`[data-agent-id="${id}"]`);
const order = (page: Page) => page.locator('[data-agent-id]').evaluateAll((cards) => cards.map((c) => c.getAttribute('data-agent-id')));
const stored = (page: Page) => page.evaluate(() => JSON.parse(localStorage.getItem('tavro.agent-layout.v1') ?? 'null')?.order);

async function settled(page: Page) {
  await page.goto('/');
  await expect(page.getByRole('button', { name: 'Refresh' })).toBeEnabled();
}

async function centre(page: Page, id: string) {
  const box = (await card(page, id).boundingBox())!;
  return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
}

test.use({ bridge: signed_in_bridge() });

test.describe('dragging a card', () => {
  test('6 px or less is still a click; more starts the drag, and the drop moves the card', async ({ page }) => {
    await settled(page);
    const from = await centre(page, 'claude-desktop');
    await page.mouse.move(from.x, from.y);
    await page.mouse.down();
    await page.mouse.move(from.x + 4, from.y + 4); // 5.7 px
    await expect(card(page, 'claude-desktop')).not.toHaveClass(/is-dragging/);
    await page.mouse.up();
    expect(await order(page)).toEqual(card_order);

    const to = await centre(page, 'claude-cli');
    await page.mouse.move(from.x, from.y);
    await page.mouse.down();
    await page.mouse.move(from.x + 8, from.y, { steps: 2 });
    await expect(card(page, 'claude-desktop')).toHaveClass(/is-dragging/);
    await page.mouse.move(to.x, to.y, { steps: 10 });
    await page.mouse.up();
    const moved = ['codex-desktop', 'claude-cli', 'claude-desktop', 'codex-cli', 'workbuddy', 'deepseek-harness'];
    await expect.poll(() => order(page)).toEqual(moved);
    expect(await stored(page)).toEqual(moved);
  });

  test('a press on the card\'s button never starts a drag', async ({ page }) => {
    await settled(page);
    const button = (await card(page, 'codex-cli').locator('.agent-connection-button').boundingBox())!;
    const to = await centre(page, 'claude-desktop');
    await page.mouse.move(button.x + button.width / 2, button.y + button.height / 2);
    await page.mouse.down();
    await page.mouse.move(to.x, to.y, { steps: 10 });
    await expect(card(page, 'codex-cli')).not.toHaveClass(/is-dragging/);
    await page.mouse.up();
    expect(await order(page)).toEqual(card_order);
  });

  test('a drop beyond every card leaves the order as it was', async ({ page }) => {
    await settled(page);
    const from = await centre(page, 'claude-desktop');
    const grid = (await page.locator('.workspace-card-grid').boundingBox())!;
    await page.mouse.move(from.x, from.y);
    await page.mouse.down();
    await page.mouse.move(from.x + 10, from.y, { steps: 2 });
    await page.mouse.move(grid.x + grid.width + 15, from.y, { steps: 10 });
    // Held still there, as a person does before letting go: the page has taken the
    // last move (which leaves every card) before the release, even when it is slow.
    await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
    await page.mouse.up();
    await expect(card(page, 'claude-desktop')).not.toHaveClass(/is-dragging/);
    expect(await order(page)).toEqual(card_order);
  });
});

test('Alt with the arrows moves the focused card one place, keeps its focus and stores the order', async ({ page }) => {
  await settled(page);
  await card(page, 'claude-desktop').focus();
  await page.keyboard.press('Alt+ArrowLeft'); // already first: nothing
  expect(await order(page)).toEqual(card_order);
  await page.keyboard.press('Alt+ArrowDown');
  await expect.poll(() => order(page)).toEqual(['codex-desktop', 'claude-desktop', 'claude-cli', 'codex-cli', 'workbuddy', 'deepseek-harness']);
  await expect(card(page, 'claude-desktop')).toBeFocused();
  await page.keyboard.press('Alt+ArrowRight');
  await expect.poll(() => order(page)).toEqual(['codex-desktop', 'claude-cli', 'claude-desktop', 'codex-cli', 'workbuddy', 'deepseek-harness']);
  await page.keyboard.press('Alt+ArrowUp');
  await page.keyboard.press('Alt+ArrowUp');
  await expect.poll(() => order(page)).toEqual(['claude-desktop', 'codex-desktop', 'claude-cli', 'codex-cli', 'workbuddy', 'deepseek-harness']);
  await expect(card(page, 'claude-desktop')).toBeFocused();
  expect(await stored(page)).toEqual(card_order);
  // Keys on a control inside the card are that control's own.
  await card(page, 'codex-cli').locator('.agent-connection-button').focus();
  await page.keyboard.press('Alt+ArrowLeft');
  expect(await order(page)).toEqual(card_order);
});

test.describe('the card menu', () => {
  test('Shift+F10 and the context-menu key open it at the card\'s centre, labelled by the agent', async ({ page }) => {
    await settled(page);
    for (const key of ['Shift+F10', 'ContextMenu']) {
      await card(page, 'workbuddy').focus();
      await page.keyboard.press(key);
      const menu = page.getByRole('menu', { name: 'WorkBuddy' });
      await expect(menu).toBeVisible();
      const box = (await menu.boundingBox())!;
      const c = await centre(page, 'workbuddy');
      expect(Math.abs(box.x - c.x)).toBeLessThan(20);
      expect(Math.abs(box.y - c.y)).toBeLessThan(20);
      await page.keyboard.press('Escape');
      await expect(menu).toHaveCount(0);
    }
  });

  test('a right click on the backdrop moves the menu to the card under the pointer; elsewhere it closes', async ({ page }) => {
    await settled(page);
    const first = await centre(page, 'claude-desktop');
    await page.mouse.click(first.x, first.y, { button: 'right' });
    await expect(page.getByRole('menu', { name: 'Claude Desktop' })).toBeVisible();
    const second = await centre(page, 'deepseek-harness');
    await page.mouse.click(second.x, second.y, { button: 'right' });
    await expect(page.getByRole('menu', { name: 'DeepSeek Harness' })).toBeVisible();
    await expect(page.getByRole('menu')).toHaveCount(1);
    await page.mouse.click(5, 5, { button: 'right' });
    await expect(page.getByRole('menu')).toHaveCount(0);
  });

  // The entries each detection offers, in order.
  const rows: Array<[string, string, Record<string, unknown>, string[]]> = [
    ['not connected', 'codex-cli', {}, ['Diagnostics']],
    ['managed terminal agent', 'codex-cli', { connected: true, restoreBackupId: 'b-1' }, ['Open terminal', 'Reconnect', 'Disconnect Tavro', 'Diagnostics']],
    ['managed desktop agent', 'claude-desktop', { connected: true, restoreBackupId: 'b-1' }, ['Open app', 'Reconnect', 'Disconnect Tavro', 'Diagnostics']],
    ['externally managed', 'codex-cli', { connected: true }, ['Diagnostics']],
    ['incompatible with a backup', 'claude-desktop', { incompatibleModel: 'gpt-5', restoreBackupId: 'b-2' }, ['Disconnect Tavro', 'Diagnostics']],
    ['incompatible without a backup', 'claude-desktop', { incompatibleModel: 'gpt-5' }, ['Diagnostics']],
    ['an import agent with a backup, not connected', 'workbuddy', { restoreBackupId: 'b-3' }, ['Disconnect Tavro', 'Diagnostics']],
    ['a backup, not connected', 'claude-cli', { restoreBackupId: 'b-4' }, ['Diagnostics']],
    ['connected but not installed', 'codex-cli', { connected: true, restoreBackupId: 'b-5', available: false }, ['Disconnect Tavro', 'Diagnostics']],
  ];
  for (const [name, id, extra, entries] of rows) {
    test(`entries: ${name}`, async ({ page }) => {
      await page.goto('/');
      await stand_in(page).answer('local_command:detect', { ok: detection(id, extra) });
      await page.getByRole('button', { name: 'Refresh' }).click();
      await expect(page.getByRole('button', { name: 'Refresh' })).toBeEnabled();
      await card(page, id).click({ button: 'right' });
      await expect(page.getByRole('menuitem')).toHaveText(entries);
      await expect(page.locator('.danger-menu-item')).toHaveCount(entries.includes('Disconnect Tavro') ? 1 : 0);
    });
  }

  test('launch from the menu: its toast, and no second launch while one runs', async ({ page }) => {
    await page.goto('/');
    const bridge = stand_in(page);
    await bridge.answer('local_command:detect', { ok: detection('codex-cli', { connected: true, restoreBackupId: 'b-1' }) });
    await page.getByRole('button', { name: 'Refresh' }).click();
    await expect(page.getByRole('button', { name: 'Refresh' })).toBeEnabled();
    await bridge.answer('local_command:agent_launch', { hold: 'launch', then: { ok: { agentId: 'codex-cli', launched: true, installPath: '/x' } } });
    await card(page, 'codex-cli').click({ button: 'right' });
    await page.getByRole('menuitem', { name: 'Open terminal' }).click();
    await expect(page.getByRole('menu')).toHaveCount(0);
    await card(page, 'codex-cli').click({ button: 'right' }); // busy: the menu does not open
    await expect(page.getByRole('menu')).toHaveCount(0);
    await bridge.release('launch');
    await expect(page.locator('.feedback-message')).toHaveText('Terminal opened');
    expect(await bridge.calls('local_command:agent_launch')).toHaveLength(1);
  });
});

test.describe('the diagnosis', () => {
  const checks = [
    { id: 'agent', ok: true, message: 'Agent executable detected' },
    { id: 'config', ok: false, message: 'read_failed: Permission denied', path: '/home/u/.codex/config.toml' },
    { id: 'tavro', ok: false, message: 'Tavro configuration is not active' },
    { id: 'environment', ok: false, message: 'A process environment variable may override the saved configuration', variable: 'OPENAI_BASE_URL' },
    { id: 'custom', ok: true, message: 'Something the page has no words for' },
  ];

  test('shows each check in order with its words, severity and path', async ({ page }) => {
    await settled(page);
    const bridge = stand_in(page);
    await bridge.answer('local_command:agent_diagnose', { hold: 'diagnose', then: { ok: { agentId: 'codex-cli', home: '/h', ok: false, checks } } });
    await card(page, 'codex-cli').click({ button: 'right' });
    await page.getByRole('menuitem', { name: 'Diagnostics' }).click();
    const dialog = page.getByRole('dialog', { name: 'Diagnostics · Codex CLI' });
    await expect(dialog.locator('p.muted')).toHaveText('Checking local configuration…');
    await bridge.release('diagnose');
    await expect(dialog.locator('.MuiAlert-root')).toHaveText([
      'Agent executable detected',
      'Could not read the configuration file. Check its access permissions. · /home/u/.codex/config.toml',
      'Tavro configuration is not active',
      'A process environment variable may override the saved configuration',
      'Something the page has no words for',
    ]);
    await expect(dialog.locator('.MuiAlert-colorSuccess')).toHaveCount(2);
    await expect(dialog.locator('.MuiAlert-colorWarning')).toHaveCount(3);
  });

  const failures: Array<[string, string]> = [
    ['unsafe_path: Symbolic-link directories are not supported', 'The configuration path is invalid. Check the directory and any symbolic links.'],
    ['spawn_failed: no', 'Diagnostic failed'],
  ];
  for (const [rejection, shown] of failures) {
    test(`a diagnosis that fails as a whole: ${rejection}`, async ({ page }) => {
      await settled(page);
      await stand_in(page).answer('local_command:agent_diagnose', { error: rejection });
      await card(page, 'claude-cli').click({ button: 'right' });
      await page.getByRole('menuitem', { name: 'Diagnostics' }).click();
      await expect(page.getByRole('dialog').locator('.MuiAlert-colorError')).toHaveText(shown);
    });
  }

  test('an answer that comes after its dialog was closed and opened for another agent is dropped', async ({ page }) => {
    await settled(page);
    const bridge = stand_in(page);
    await bridge.answer('local_command:agent_diagnose', { hold: 'first' });
    await card(page, 'codex-cli').click({ button: 'right' });
    await page.getByRole('menuitem', { name: 'Diagnostics' }).click();
    await page.getByRole('dialog').getByRole('button', { name: 'Close' }).click();
    await bridge.answer('local_command:agent_diagnose', { hold: 'second' });
    await card(page, 'workbuddy').click({ button: 'right' });
    await page.getByRole('menuitem', { name: 'Diagnostics' }).click();
    await bridge.release('first', { ok: { agentId: 'codex-cli', home: '/h', ok: true, checks: [{ id: 'agent', ok: true, message: 'x' }] } });
    const dialog = page.getByRole('dialog', { name: 'Diagnostics · WorkBuddy' });
    await expect(dialog.locator('p.muted')).toHaveText('Checking local configuration…');
    await bridge.release('second', { ok: { agentId: 'workbuddy', home: '/h', ok: true, checks: [] } });
    await expect(dialog.locator('.MuiAlert-root')).toHaveText(['No diagnostic checks returned']);
  });
});

test('the recovery guide names the agent and where its configuration lies', async ({ page }) => {
  await page.goto('/');
  await stand_in(page).answer('local_command:detect', { ok: detection('codex-cli', { connected: true }) });
  await page.getByRole('button', { name: 'Refresh' }).click();
  await card(page, 'codex-cli').getByRole('button', { name: 'Recovery guide' }).click();
  const dialog = page.getByRole('dialog', { name: 'Recovery guide' });
  await expect(dialog.locator('p').first()).toContainText('No pre-connection backup for Codex CLI was found on this computer.');
  await expect(dialog.locator('code')).toHaveText('/home/u/.codex-cli/config');
  await page.keyboard.press('Escape');
  await expect(dialog).toHaveCount(0);
});

test('the footer lists its four items', async ({ page }) => {
  await settled(page);
  await expect(page.locator('.workspace-footer > span')).toHaveText([
    '◇Tavro API gateway', '⌁Agent compatibility', 'ϟLocal backup', '⌁Atomic write protection',
  ]);
});

test.describe('under reduced motion', () => {
  test.use({ reducedMotion: 'reduce' });
  test('cards shift without a transition', async ({ page }) => {
    await settled(page);
    await card(page, 'claude-desktop').focus();
    await page.keyboard.press('Alt+ArrowDown');
    await expect.poll(() => order(page)).toEqual(['codex-desktop', 'claude-desktop', 'claude-cli', 'codex-cli', 'workbuddy', 'deepseek-harness']);
    const transitions = await page.locator('[data-agent-id]').evaluateAll((cards) => cards.map((c) => getComputedStyle(c).transitionDuration));
    expect(new Set(transitions)).toEqual(new Set(['0s']));
  });
});
