import type { Page } from '@playwright/test';

import { expect, stand_in, test } from './fixtures';
import { balance, card_order, detection, signed_in_bridge } from './workspace_fixtures';

const card = (page: Page, id: string) => page.locator(`[data-agent-id="${id}"]`);
const agent_of = (call: { args: Record<string, unknown> }) => (call.args.payload as { agentId: string }).agentId;

test.describe('the refresh', () => {
  test.use({ bridge: signed_in_bridge({ 'local_command:detect': { hold: 'detect' } }) });

  test('asks all six agents at once, and the balance only once they answered', async ({ page }) => {
    await page.goto('/');
    const bridge = stand_in(page);
    await expect.poll(() => bridge.held('detect')).toBe(6);
    expect((await bridge.calls('local_command:detect')).map(agent_of)).toEqual(card_order);
    expect(await bridge.calls('gateway_request:balance')).toEqual([]);
    await expect(card(page, 'codex-cli').locator('.card-install-line')).toHaveText('Checking…');
    await expect(card(page, 'codex-cli').locator('.agent-connection-button')).toBeDisabled();
    await expect(card(page, 'codex-cli').locator('.agent-connection-button')).toHaveText('Connect Tavro');
    await bridge.release('detect', { ok: detection('codex-cli', { version: '0.9.1' }) });
    await expect(page.locator('.wallet-amount')).toHaveText('$12.50');
    expect(await bridge.calls('gateway_request:balance')).toHaveLength(1);
    await expect(card(page, 'codex-cli').locator('.card-install-line')).toHaveText('Version: 0.9.1');
    await expect(card(page, 'codex-cli').locator('.agent-connection-button')).toBeEnabled();
  });

  test('of two refreshes started together only the newer one counts', async ({ page }) => {
    await page.goto('/');
    const bridge = stand_in(page);
    await expect.poll(() => bridge.held('detect')).toBe(6);
    await bridge.release('detect', { ok: detection('codex-cli') });
    await expect(page.getByRole('button', { name: 'Refresh' })).toBeEnabled();
    await bridge.answer('local_command:detect', { hold: 'older' });
    await page.getByRole('button', { name: 'Refresh' }).evaluate((button: HTMLElement) => {
      button.click(); // both clicks land before the button shows its busy state
      (window as unknown as { __TAVRO_STAND_IN__: { answer: (k: string, o: unknown) => void } }).__TAVRO_STAND_IN__.answer(
        'local_command:detect', { hold: 'newer' });
      button.click();
    });
    await expect.poll(() => bridge.held('newer')).toBe(6);
    await bridge.answer('local_command:agent_latest_version', { ok: '9.0.0' });
    await bridge.release('newer', { ok: detection('codex-cli', { version: '2.0.0' }) });
    await expect(card(page, 'codex-cli').locator('.card-install-line')).toHaveText('Version: 2.0.0Download latest version');
    await bridge.release('older', { ok: detection('codex-cli', { version: '1.0.0', available: false }) });
    await expect(page.locator('.wallet-amount')).toHaveText('$12.50');
    await expect(card(page, 'codex-cli').locator('.card-install-line')).toHaveText('Version: 2.0.0Download latest version');
    expect(await bridge.calls('gateway_request:balance')).toHaveLength(2);
  });
});

test.describe('a failing detect and a failing balance', () => {
  test.use({
    bridge: signed_in_bridge({
      'local_command:detect': { error: 'read_failed: Cannot read the configuration' },
      'gateway_request:balance': { error: '{"code":"SYS_500","message":"Balance unavailable","status":500}' },
    }),
  });

  test('the card reads Status unknown without a toast; the balance failure is told and shows nothing', async ({ page }) => {
    await page.goto('/');
    await expect(page.getByRole('alert')).toHaveText('Balance unavailable');
    await expect(card(page, 'claude-cli').locator('.card-install-line')).toHaveText('Status unknown');
    await expect(card(page, 'claude-cli').locator('.card-status-line')).toHaveText('');
    await expect(page.locator('.wallet-amount')).toHaveText('—');
  });
});

// Each row: the detection of one card and what its lines and button show.
const rows: Array<[string, string, Record<string, unknown>, { status: string; green: boolean; actions: string[]; main: string }]> = [
  ['not connected', 'codex-cli', {}, { status: 'Not connected', green: false, actions: [], main: 'Connect Tavro' }],
  ['managed: the model by its series', 'codex-cli', { connected: true, restoreBackupId: 'b-1', configuredModel: 'gpt-5' },
    { status: 'Connected: GPT series', green: true, actions: ['Switch model'], main: 'Disconnect Tavro' }],
  ['managed: a model of no series by its id', 'codex-desktop', { connected: true, restoreBackupId: 'b-1', configuredModel: 'llama-3' },
    { status: 'Connected: llama-3', green: true, actions: ['Switch model'], main: 'Disconnect Tavro' }],
  ['managed Claude Code names its model', 'claude-cli', { connected: true, restoreBackupId: 'b-1', configuredModel: 'claude-sonnet-4' },
    { status: 'Connected: claude-sonnet-4', green: true, actions: ['Switch model'], main: 'Disconnect Tavro' }],
  ['managed Claude Desktop by its label', 'claude-desktop', { connected: true, restoreBackupId: 'b-1', configuredModel: 'claude-x', configuredModelLabel: 'My Claude' },
    { status: 'Connected: My Claude', green: true, actions: ['Switch model'], main: 'Disconnect Tavro' }],
  ['managed import agent', 'workbuddy', { connected: true, restoreBackupId: 'b-1', configuredModel: 'gpt-5' },
    { status: 'Tavro configured', green: true, actions: ['Configure models'], main: 'Disconnect Tavro' }],
  ['externally managed', 'codex-cli', { connected: true, configuredModel: 'gpt-5' },
    { status: 'Existing Tavro configuration (externally managed)', green: false, actions: ['Recovery guide'], main: 'Connect Tavro' }],
  ['a backup to restore', 'claude-cli', { restoreBackupId: 'b-2' },
    { status: 'Not connected', green: false, actions: ['Restore configuration'], main: 'Connect Tavro' }],
  ['incompatible model', 'claude-desktop', { incompatibleModel: 'gpt-5', configuredModel: 'gpt-5' },
    { status: 'Incompatible model', green: false, actions: [], main: 'Choose another model' }],
  ['incompatible while managed', 'claude-desktop', { incompatibleModel: 'gpt-5', connected: true, restoreBackupId: 'b-3' },
    { status: 'Incompatible model', green: false, actions: ['Switch model'], main: 'Disconnect Tavro' }],
];

for (const [name, id, extra, expected] of rows) {
  test(`a card, ${name}`, async ({ page }) => {
    await page.goto('/');
    const bridge = stand_in(page);
    await bridge.answer('local_command:detect', { ok: detection(id, extra) });
    await page.getByRole('button', { name: 'Refresh' }).click();
    const lines = card(page, id).locator('.card-status-line');
    await expect(lines.locator('.card-state')).toHaveText(expected.status);
    await expect(lines.locator('.card-state')).toHaveClass(expected.green ? /card-state-connected/ : /^card-state$/);
    await expect(lines.locator('.card-status-action')).toHaveText(expected.actions);
    await expect(card(page, id).locator('.agent-connection-button')).toHaveText(expected.main);
    await expect(card(page, id).locator('.agent-connection-button')).toHaveAttribute(
      'data-connected', expected.main === 'Disconnect Tavro' ? 'true' : 'false');
  });
}
test.use({ bridge: signed_in_bridge() });

test.describe('versions', () => {
  const cases: Array<[string, string, Record<string, unknown>, boolean]> = [
    ['an installed CLI with a version', 'codex-cli', {}, true],
    ['no version', 'claude-cli', { version: '' }, false],
    ['not installed', 'workbuddy', { available: false }, false],
    ['a comparison version null', 'codex-desktop', { comparisonVersion: null }, false],
    ['a file version: asked, never shown', 'claude-desktop', { versionKind: 'file' }, true],
  ];
  for (const [name, id, extra, asked] of cases) {
    test(`the latest version is ${asked ? '' : 'not '}asked for: ${name}`, async ({ page }) => {
      await page.goto('/');
      const bridge = stand_in(page);
      await bridge.answer('local_command:detect', { ok: detection(id, extra) });
      await bridge.answer('local_command:agent_latest_version', { ok: '9.9.9' });
      await expect(page.getByRole('button', { name: 'Refresh' })).toBeEnabled();
      await bridge.clear();
      await page.getByRole('button', { name: 'Refresh' }).click();
      await expect(page.getByRole('button', { name: 'Refresh' })).toBeEnabled();
      const calls = (await bridge.calls('local_command:agent_latest_version')).filter((call) => agent_of(call) === id);
      expect(calls.length > 0).toBe(asked);
      if (asked) expect(calls.at(-1)!.args.payload).toEqual({ agentId: id, versionTarget: 'cli' });
      const notice = card(page, id).getByRole('button', { name: 'Download latest version' });
      await expect(notice).toHaveCount(asked && extra.versionKind !== 'file' ? 1 : 0);
    });
  }
});

test('download: a double click opens the page once; a refused one is told', async ({ page }) => {
  await page.goto('/');
  const bridge = stand_in(page);
  await bridge.answer('local_command:detect', { ok: detection('workbuddy', { available: false, versionStatus: 'not_installed' }) });
  await page.getByRole('button', { name: 'Refresh' }).click();
  await bridge.answer('local_command:agent_download', { hold: 'download', then: { ok: { agentId: 'workbuddy', url: 'https://x', opened: true } } });
  const button = card(page, 'workbuddy').getByRole('button', { name: 'Download WorkBuddy' });
  await expect(button).toHaveText('Download');
  await button.dblclick();
  await expect.poll(() => bridge.held('download')).toBe(1);
  await bridge.release('download');
  await expect(page.getByRole('status')).toHaveText('Official download page opened');
  await bridge.answer('local_command:agent_download', { error: 'download_failed: The browser did not start' });
  await button.click();
  await expect(page.getByRole('alert')).toHaveText('download_failed: The browser did not start');
});

test('connect on an agent that is not installed nudges its download button each time', async ({ page }) => {
  await page.goto('/');
  const bridge = stand_in(page);
  await bridge.answer('local_command:detect', { ok: detection('claude-cli', { available: false, versionStatus: 'spawn_failed' }) });
  await page.getByRole('button', { name: 'Refresh' }).click();
  const claude = card(page, 'claude-cli');
  await expect(claude.locator('.download-before-connect')).toHaveText('Download again');
  await claude.getByRole('button', { name: 'Connect Tavro' }).click();
  await expect(page.getByRole('status')).toHaveText(
    'The CLI check failed. Repair the installation or check PATH, then verify the command runs and try again.');
  const first = await claude.locator('.download-nudge').elementHandle();
  await claude.getByRole('button', { name: 'Connect Tavro' }).click();
  await expect(claude.locator('.download-nudge')).toHaveCount(1);
  // A new element, so the shake plays again.
  expect(await first!.evaluate((element) => element.isConnected)).toBe(false);
});

test('the saved order comes back after a reload; an unknown stored order is sanitised', async ({ page }) => {
  await page.addInitScript(() => {
    if (!sessionStorage.getItem('seeded')) {
      sessionStorage.setItem('seeded', '1');
      localStorage.setItem('tavro.agent-layout.v1', '{"order":["workbuddy","workbuddy","kimi-code",7,"codex-cli"]}');
    }
  });
  await page.goto('/');
  const ids = () => page.locator('[data-agent-id]').evaluateAll((cards) => cards.map((c) => c.getAttribute('data-agent-id')));
  const sanitised = ['workbuddy', 'codex-cli', 'claude-desktop', 'codex-desktop', 'claude-cli', 'deepseek-harness'];
  await expect.poll(ids).toEqual(sanitised);
  expect(JSON.parse((await page.evaluate(() => localStorage.getItem('tavro.agent-layout.v1')))!)).toEqual({ order: sanitised });
  await page.reload();
  await expect.poll(ids).toEqual(sanitised);
});

test.describe('the connectivity test', () => {
  const planted = 'sk-planted-secret-key-0123456789';
  test.use({
    bridge: signed_in_bridge({
      'gateway_request:keys': {
        ok: { pageNo: 1, pageSize: 100, total: 3, records: [
          { apiKeyId: 'k-0', keyName: 'off', keyPrefix: 'sk-o', status: 'disabled', plainApiKey: 'sk-disabled' },
          { apiKeyId: 'k-1', keyName: 'blank', keyPrefix: 'sk-b', status: 'active', plainApiKey: '  ' },
          { apiKeyId: 'k-2', keyName: 'main', keyPrefix: 'sk-p', status: 'active', plainApiKey: planted },
        ] },
      },
      'gateway_request:models': { hold: 'models', then: { ok: { object: 'list', data: [{ id: 'gpt-5' }] } } },
    }),
  });

  test('uses the first usable key in memory only, ignores a second press while running, and tells the time', async ({ page }) => {
    await page.goto('/');
    const bridge = stand_in(page);
    const button = page.locator('.gateway-connectivity-button');
    await button.click();
    await expect(button).toHaveAttribute('aria-busy', 'true');
    await button.click({ force: true }); // shown busy, yet never really disabled
    await expect.poll(() => bridge.held('models')).toBe(1);
    const [models] = await bridge.calls('gateway_request:models');
    expect(models.args).toEqual({ operation: 'models', payload: {}, modelKey: planted });
    expect(await bridge.calls('gateway_request:keys')).toHaveLength(1);
    await bridge.release('models');
    await expect(page.getByRole('status')).toHaveText(/^Connected \(\d+ms\)$/);
    await expect(button).toHaveAttribute('aria-busy', 'false');
    const leaks = await page.evaluate((key) => {
      const attributes = [...document.querySelectorAll('*')].flatMap((element) => [...element.attributes].map((a) => a.value));
      return [document.body.innerText.includes(key), attributes.some((value) => value.includes(key)),
        JSON.stringify(localStorage).includes(key), JSON.stringify(sessionStorage).includes(key)];
    }, planted);
    expect(leaks).toEqual([false, false, false, false]);
  });

  test('without a usable key it fails with the reason', async ({ page }) => {
    await page.goto('/');
    await stand_in(page).answer('gateway_request:keys', { ok: { pageNo: 1, pageSize: 100, total: 0, records: [] } });
    await page.locator('.gateway-connectivity-button').click();
    await expect(page.getByRole('alert')).toHaveText('Connection failed: No usable API key');
  });
});

test('the balance shows as US dollars', async ({ page }) => {
  await page.goto('/');
  await expect(page.locator('.wallet-amount')).toHaveText('$12.50');
  await stand_in(page).answer('gateway_request:balance', balance('1234.567'));
  await page.getByRole('button', { name: 'Refresh' }).click();
  await expect(page.locator('.wallet-amount')).toHaveText('$1,234.57');
});
