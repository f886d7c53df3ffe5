// The page under test: a production build in Chromium with the stand-in bridge
// injected before the page loads (or none, for the page outside the shell), and a
// record of every content-security-policy violation the page meets.
import { test as base, expect, type Page } from '@playwright/test';
import { readFileSync } from 'node:fs';

const stand_in_source = readFileSync(new URL('../support/stand_in_bridge.js', import.meta.url), 'utf8');

export type Outcome =
  | { ok: unknown; progress?: unknown[] }
  | { error: string; progress?: unknown[] }
  | { hold: string; then?: Outcome };

export interface LoggedCall {
  command: string;
  operation: string | null;
  args: Record<string, unknown>;
  options: Record<string, unknown> | undefined;
  at: number;
}

interface Fixtures {
  // The scripted answers the stand-in bridge starts with; null runs the page
  // outside the desktop shell.
  bridge: Record<string, Outcome> | null;
}

export const test = base.extend<Fixtures>({
  bridge: [{}, { option: true }],
  page: async ({ page, bridge }, use) => {
    await page.addInitScript(() => {
      const seen: string[] = [];
      (window as unknown as { __policy_violations: string[] }).__policy_violations = seen;
      document.addEventListener('securitypolicyviolation', (event) => {
        seen.push(`${event.violatedDirective} ${event.blockedURI}`);
      });
    });
    if (bridge !== null) {
      await page.addInitScript({ content: stand_in_source });
      await page.addInitScript((table) => {
        (globalThis as unknown as { install_tavro_stand_in: (t: unknown) => void }).install_tavro_stand_in(table);
      }, bridge);
    }
    await use(page);
  },
});

export { expect };

// The stand-in bridge's controls, from the test's side.
export function stand_in(page: Page) {
  const control = <T>(name: string, ...args: unknown[]) =>
    page.evaluate(
      ([method, values]) =>
        (window as unknown as { __TAVRO_STAND_IN__: Record<string, (...a: unknown[]) => unknown> }).__TAVRO_STAND_IN__[
          method as string
        ](...(values as unknown[])),
      [name, args] as const,
    ) as Promise<T>;
  return {
    answer: (key: string, outcome: Outcome) => control<void>('answer', key, outcome),
    answerOnce: (key: string, outcome: Outcome) => control<void>('answerOnce', key, outcome),
    calls: (key?: string) => control<LoggedCall[]>('calls', ...(key === undefined ? [] : [key])),
    release: (name: string, outcome?: Outcome) => control<number>('release', name, ...(outcome ? [outcome] : [])),
    held: (name: string) => control<number>('held', name),
    clear: () => control<void>('clear'),
    send: (name: string, messages: unknown[]) => control<void>('send', name, messages),
  };
}

export function policy_violations(page: Page): Promise<string[]> {
  return page.evaluate(() => (window as unknown as { __policy_violations: string[] }).__policy_violations);
}
