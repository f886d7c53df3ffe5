import { afterEach, describe, expect, test, vi } from 'vitest';

import { load_page } from './page_modules';

const expired = '{"code":"session_expired","message":"Session expired","sessionExpired":true,"status":401}';

function count_expiry_events() {
  const seen: string[] = [];
  const listener = () => seen.push('event');
  window.addEventListener('tavro:session-expired', listener);
  return { seen, stop: () => window.removeEventListener('tavro:session-expired', listener) };
}

afterEach(() => {
  vi.restoreAllMocks();
});

describe('the expiry event', () => {
  test('is raised once, before the caller sees the very same rejection', async () => {
    const page = await load_page({ in_shell: true });
    page.stand_in.answer('gateway_request:keys', { error: expired });
    const events = count_expiry_events();
    const order: string[] = events.seen;
    const rejection = await page.GatewayApi.keys(1, 100, 'active').catch((value: unknown) => {
      order.push('caught');
      return value;
    });
    events.stop();
    expect(rejection).toBe(expired);
    expect(order).toEqual(['event', 'caught']);
  });

  const silent: Array<[string, unknown]> = [
    ['sessionExpired false', '{"code":"X","sessionExpired":false}'],
    ['sessionExpired as the text "true"', '{"code":"X","sessionExpired":"true"}'],
    ['a text that is no JSON', 'session_expired: but not JSON'],
    ['JSON that is not an object', 'true'],
  ];
  test.each(silent)('is not raised for %s', async (_name, rejection) => {
    const page = await load_page({ in_shell: true });
    page.stand_in.answer('gateway_request:balance', { error: rejection });
    const events = count_expiry_events();
    await expect(page.GatewayApi.balance()).rejects.toBe(rejection);
    events.stop();
    expect(events.seen).toEqual([]);
  });

  test('never comes from local_call or session_restore_call', async () => {
    const page = await load_page({ in_shell: true });
    page.stand_in.answer('local_command:detect', { error: expired });
    page.stand_in.answer('session_restore', { error: expired });
    const events = count_expiry_events();
    await expect(page.local_call('detect', { agentId: 'codex-cli' })).rejects.toBe(expired);
    await expect(page.session_restore_call()).rejects.toBe(expired);
    events.stop();
    expect(events.seen).toEqual([]);
  });
});

describe('inside the shell', () => {
  test('the wrappers send exactly the arguments of each command', async () => {
    const page = await load_page({ in_shell: true });
    for (const key of ['gateway_request:models', 'gateway_request:publicModels', 'gateway_request:logout',
      'local_command:backups_list', 'session_restore', 'open_website']) {
      page.stand_in.answer(key, { ok: null });
    }
    await page.GatewayApi.models('sk-stand-in-key');
    await page.GatewayApi.publicModels('');
    await page.GatewayApi.publicModels('gpt 5');
    await page.GatewayApi.logout();
    await page.local_call('backups_list');
    await page.session_restore_call();
    await page.open_site();
    await page.open_site('privacy-en');
    expect(page.stand_in.calls().map((call) => [call.command, call.args])).toEqual([
      ['gateway_request', { operation: 'models', payload: {}, modelKey: 'sk-stand-in-key' }],
      ['gateway_request', { operation: 'publicModels', payload: {} }],
      ['gateway_request', { operation: 'publicModels', payload: { modelName: 'gpt 5' } }],
      ['gateway_request', { operation: 'logout', payload: {} }],
      ['local_command', { operation: 'backups_list', payload: {} }],
      ['session_restore', {}],
      ['open_website', { destination: 'home' }],
      ['open_website', { destination: 'privacy-en' }],
    ]);
  });

  test('a local rejection reaches the caller unchanged', async () => {
    const page = await load_page({ in_shell: true });
    page.stand_in.answer('local_command:connection_apply', { error: 'plan_stale: A source file changed; preview again' });
    await expect(page.local_call('connection_apply', { planId: 'p' })).rejects.toBe(
      'plan_stale: A source file changed; preview again',
    );
  });
});

describe('outside the shell', () => {
  test('nothing is sent: commands are refused with the requiresDesktop text, restore answers null', async () => {
    const page = await load_page({ in_shell: false, language: 'en' });
    expect(window.__TAVRO__).toBeUndefined();
    const refusal = await page.GatewayApi.balance().catch((error: unknown) => error);
    expect(refusal).toBeInstanceOf(Error);
    expect(page.error_code(refusal)).toBe('This action requires the Tavro desktop client.');
    expect(page.error_message(refusal)).toBe('This action requires the Tavro desktop client.');
    await expect(page.local_call('detect')).rejects.toThrow('This action requires the Tavro desktop client.');
    await expect(page.invoke_command('app_update_check')).rejects.toBeInstanceOf(Error);
    await expect(page.session_restore_call()).resolves.toBeNull();
  });

  test('the refusal speaks the language of the moment', async () => {
    const page = await load_page({ in_shell: false, language: 'zh' });
    await expect(page.local_call('detect')).rejects.toThrow('此操作需要在 Tavro 桌面客户端中执行。浏览器预览不会修改本机文件。');
  });

  // jsdom has no browser windows to open: the call that would open one is observed.
  test('open_site opens the web site itself in a new window', async () => {
    const page = await load_page({ in_shell: false });
    const opened = vi.spyOn(window, 'open').mockReturnValue(null);
    const rows: Array<[Parameters<typeof page.open_site>[0], string]> = [
      [undefined, 'https://site.example'],
      ['register', 'https://site.example/register'],
      ['forgot-password', 'https://site.example/forgot-password'],
      ['privacy-zh', 'https://site.example/zh/privacy-policy'],
      ['recharge', 'https://site.example/console/billing/recharge'],
      ['alliance', 'https://site.example/console/partners'],
    ];
    for (const [destination] of rows) await page.open_site(destination);
    expect(opened.mock.calls).toEqual(rows.map(([, url]) => [url, '_blank', 'noopener,noreferrer']));
  });
});
