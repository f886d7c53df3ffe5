import { afterEach, describe, expect, test, vi } from 'vitest';

import { load_page } from './page_modules';

function browser_language(language: string | undefined) {
  vi.spyOn(window.navigator, 'language', 'get').mockReturnValue(language as string);
}

afterEach(() => {
  vi.restoreAllMocks();
});

describe('initial_language', () => {
  const rows: Array<[string, string | null, string | undefined, 'zh' | 'en']> = [
    ['stored "en" wins over a Chinese system', 'en', 'zh-CN', 'en'],
    ['stored "zh" wins over an English system', 'zh', 'en-US', 'zh'],
    ['stored "EN" is ignored', 'EN', 'zh-CN', 'zh'],
    ['stored "zh-CN" is ignored', 'zh-CN', 'en-US', 'en'],
    ['stored "fr" is ignored', 'fr', 'ja', 'en'],
    ['Traditional Chinese for Taiwan', null, 'zh-TW', 'zh'],
    ['upper-case Chinese', null, 'ZH-hk', 'zh'],
    ['British English', null, 'en-GB', 'en'],
    ['Japanese', null, 'ja', 'en'],
    ['no browser language', null, undefined, 'en'],
  ];
  test.each(rows)('%s', async (_name, stored, browser, expected) => {
    const page = await load_page({ in_shell: false });
    if (stored !== null) window.localStorage.setItem('tavro.language', stored);
    browser_language(browser);
    expect(page.initial_language()).toBe(expected);
  });

  test('an unreadable storage counts as no value', async () => {
    const page = await load_page({ in_shell: false });
    window.localStorage.setItem('tavro.language', 'en');
    vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
      throw new DOMException('denied', 'SecurityError');
    });
    browser_language('zh-TW');
    expect(page.initial_language()).toBe('zh');
  });

  test('a stored value it ignores is left in place', async () => {
    const page = await load_page({ in_shell: false });
    window.localStorage.setItem('tavro.language', 'de');
    page.initial_language();
    expect(window.localStorage.getItem('tavro.language')).toBe('de');
  });
});

describe('set_language', () => {
  test('stores the choice and switches the texts', async () => {
    const page = await load_page({ in_shell: false, language: 'en' });
    await page.set_language('zh');
    expect(window.localStorage.getItem('tavro.language')).toBe('zh');
    expect(page.current_language()).toBe('zh');
    expect(page.text('close')).toBe('关闭');
  });

  test('still switches when the storage refuses to write', async () => {
    const page = await load_page({ in_shell: false, language: 'zh' });
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new DOMException('full', 'QuotaExceededError');
    });
    await page.set_language('en');
    expect(page.current_language()).toBe('en');
    expect(page.text('close')).toBe('Close');
  });

  test('placeholders are inserted as plain characters', async () => {
    const page = await load_page({ in_shell: false, language: 'en' });
    expect(page.text('installAgentFirst', { agent: '<b>Codex</b> & "co"' })).toBe(
      'Click Download to install <b>Codex</b> & "co", then connect again.',
    );
  });

  test('a key with a colon is looked up whole, never split into a namespace', async () => {
    const page = await load_page({ in_shell: false, language: 'en' });
    expect(page.text('updateNetwork: offline')).toBe('updateNetwork: offline');
    expect(page.text('no.such.key')).toBe('no.such.key');
  });
});
