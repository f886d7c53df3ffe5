// Keys, models and detections for the connection dialog's tests, and the ways to
// open the dialog from a card and to look for a planted key.
import type { Page } from '@playwright/test';

import { expect, type Outcome } from './fixtures';
import { detection, signed_in_bridge } from './workspace_fixtures';

export const planted = 'sk-planted-connection-key-0123456789';

export function key_record(apiKeyId: string, extra: Record<string, unknown> = {}) {
  return { apiKeyId, keyName: `key ${apiKeyId}`, keyPrefix: 'sk-pl', status: 'active', plainApiKey: `${planted}-${apiKeyId}`, ...extra };
}

export function key_page(total: number, records: unknown[]): Outcome {
  return { ok: { pageNo: 1, pageSize: 100, total, records } };
}

export const one_key = key_page(1, [key_record('k-1', { keyName: 'main', plainApiKey: planted })]);

export function models_answer(...ids: Array<string | Record<string, unknown>>): Outcome {
  return { ok: { object: 'list', data: ids.map((id) => (typeof id === 'string' ? { id } : id)) } };
}

export const preview_answer = (changes = 2): Outcome => ({
  ok: {
    planId: 'plan-1', kind: 'connection', home: '/home/u/.codex', agentId: 'codex-cli',
    stats: { scannedFiles: 0, candidateSessions: 0, changedFiles: changes, sqliteRows: 0, skippedFiles: 0 },
    warnings: [],
    changes: Array.from({ length: changes }, (_, i) => ({ path: `/home/u/.codex/file-${i}`, kind: 'update', before: '', after: '' })),
  },
});

export const apply_answer: Outcome = {
  ok: { runId: 'run-1', backupId: 'b-1', stats: {}, restartRequired: true, changedFiles: 2, warnings: [] },
};

// A signed-in workspace whose every agent is installed, one usable key, and the
// answers of a connection that goes through.
export function connection_bridge(extra: Record<string, Outcome> = {}): Record<string, Outcome> {
  return signed_in_bridge({
    'gateway_request:keys': one_key,
    'gateway_request:models': models_answer('gpt-5.4', 'gpt-5.4-mini', 'deepseek-chat', 'claude-sonnet-4'),
    'gateway_request:codexModels': { ok: [] },
    'gateway_request:publicModels': { ok: [] },
    'local_command:codex_capabilities': { ok: {} },
    'local_command:connection_preview': preview_answer(),
    'local_command:connection_apply': apply_answer,
    'local_command:connection_cancel': { ok: { planId: 'plan-1', cancelled: false } },
    'local_command:agent_launch': { ok: { agentId: 'codex-cli', launched: true, installPath: '/usr/bin/codex' } },
    ...extra,
  });
}

export const card = (page: Page, id: string) => page.locator(`[data-agent-id="${id}"]`);
export const dialog = (page: Page) => page.getByRole('dialog');

// Opens the dialog from the card's main button, with this detection answered for it.
export async function open_dialog(page: Page, id: string, found: Record<string, unknown> = {}) {
  await page.evaluate(
    ([answer]) =>
      (window as unknown as { __TAVRO_STAND_IN__: { answer: (k: string, o: unknown) => void } }).__TAVRO_STAND_IN__.answer(
        'local_command:detect', { ok: answer }),
    [detection(id, found)],
  );
  const button = card(page, id).locator('.agent-connection-button');
  await expect(button).toBeEnabled();
  await button.click();
  await expect(dialog(page)).toBeVisible();
}

export async function next_step(page: Page) {
  const next = dialog(page).getByRole('button', { name: 'Next' });
  await expect(next).toBeEnabled();
  await next.click();
}

export const payload_of = (call: { args: Record<string, unknown> }) => call.args.payload as Record<string, unknown>;

// Where a plain key must never be: the page's text, any attribute, the storages
// and the console.
export async function key_leaks(page: Page, console_lines: string[], key: string) {
  const found = await page.evaluate((secret) => {
    const attributes = [...document.querySelectorAll('*')].flatMap((element) => [...element.attributes].map((a) => a.value));
    return {
      text: document.body.innerText.includes(secret) || document.documentElement.outerHTML.includes(secret),
      attribute: attributes.some((value) => value.includes(secret)),
      storage: JSON.stringify(localStorage).includes(secret) || JSON.stringify(sessionStorage).includes(secret),
    };
  }, key);
  return { ...found, console: console_lines.some((line) => line.includes(key)) };
}

export function record_console(page: Page): string[] {
  const lines: string[] = [];
  page.on('console', (message) => lines.push(message.text()));
  page.on('pageerror', (error) => lines.push(String(error)));
  return lines;
}
