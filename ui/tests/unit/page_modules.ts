// Loads the page's modules afresh, inside or outside the desktop shell (the page
// reads that once, when its script loads), with a stand-in bridge when inside.
import { vi } from 'vitest';

import '../support/stand_in_bridge.js';

export interface StandIn {
  answer(key: string, outcome: unknown): void;
  answerOnce(key: string, outcome: unknown): void;
  calls(key?: string): Array<{ command: string; operation: string | null; args: unknown; options: unknown }>;
  release(name: string, outcome?: unknown): number;
  held(name: string): number;
  clear(): void;
}

declare global {
  var install_tavro_stand_in: (table?: Record<string, unknown>) => void;
  interface Window {
    __TAVRO_STAND_IN__?: StandIn;
  }
}

export async function load_page({ in_shell, language = 'en' }: { in_shell: boolean; language?: 'en' | 'zh' }) {
  vi.resetModules();
  delete (window as { __TAVRO__?: unknown }).__TAVRO__;
  delete window.__TAVRO_STAND_IN__;
  if (in_shell) globalThis.install_tavro_stand_in({});
  const language_module = await import('../../src/i18n/language');
  await language_module.setup_i18n(language).changeLanguage(language);
  const invoke = await import('../../src/bridge/invoke');
  const errors = await import('../../src/bridge/error_text');
  const gateway = await import('../../src/bridge/gateway_api');
  return { ...language_module, ...invoke, ...errors, ...gateway, stand_in: window.__TAVRO_STAND_IN__ as unknown as StandIn };
}
