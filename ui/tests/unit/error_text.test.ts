import { beforeAll, describe, expect, test } from 'vitest';

import { load_page } from './page_modules';

let page: Awaited<ReturnType<typeof load_page>>;
beforeAll(async () => {
  page = await load_page({ in_shell: true, language: 'en' });
});

const en = (key: string) => page.text(key);

describe('error_code', () => {
  const rows: Array<[string, unknown, string]> = [
    ['a local text', 'unsafe_path: Missing parent directory', 'unsafe_path'],
    ['a local text with more colons', 'plan_stale: A source file changed: again', 'plan_stale'],
    ['a bare code', 'updateNetwork', 'updateNetwork'],
    ['a bare local code', 'home_unavailable', 'home_unavailable'],
    ['a gateway JSON text', '{"code":"ACC_011","message":"Too many tries","status":429}', 'ACC_011'],
    ['a JSON text without code', '{"message":"No code here"}', ''],
    ['a JSON text with a null code', '{"code":null,"message":"x"}', ''],
    ['a JSON text with a number code', '{"code":401,"message":"Login required"}', '401'],
    ['JSON that is not an object', '42', ''],
    ['an Error with a local text', new Error('operation_busy: Busy'), 'operation_busy'],
    ['an Error with a JSON text', new Error('{"code":"session_expired"}'), 'session_expired'],
    ['an Error without a colon', new Error('This action requires the Tavro desktop client.'), 'This action requires the Tavro desktop client.'],
    ['a number', 42, ''],
    ['null', null, ''],
    ['an object', { code: 'unsafe_path' }, ''],
  ];
  test.each(rows)('%s', (_name, rejection, code) => {
    expect(page.error_code(rejection)).toBe(code);
  });
});

describe('error_message in English', () => {
  const rows: Array<[string, unknown, () => string]> = [
    ['a mapped local code', 'unsafe_path: Missing parent directory', () => en('errors.unsafePath')],
    ['every other mapped code', 'codex_login_required: ChatGPT login is missing or disabled', () => en('errors.codexLoginRequired')],
    ['a mapped code in JSON', '{"code":"agent_running","message":"running"}', () => en('errors.agentRunning')],
    ['an unmapped local code is shown whole', 'plan_stale: A source file changed; preview again', () => 'plan_stale: A source file changed; preview again'],
    ['JSON: its message', '{"code":"ACC_011","message":"Too many tries","codeMsg":"other"}', () => 'Too many tries'],
    ['JSON: codeMsg when message is null', '{"code":"X","message":null,"codeMsg":"From codeMsg"}', () => 'From codeMsg'],
    ['JSON: neither, the whole text', '{"code":"X","status":500}', () => '{"code":"X","status":500}'],
    ['JSON that is an array, the whole text', '["a"]', () => '["a"]'],
    ['a plain text', 'Something broke', () => 'Something broke'],
    ['an Error is read unparsed', new Error('{"message":"inner"}'), () => '{"message":"inner"}'],
    ['a number', 7, () => en('errors.unknown')],
    ['undefined', undefined, () => en('errors.unknown')],
    ['a code that only the object prototype knows', 'constructor: x', () => 'constructor: x'],
  ];
  test.each(rows)('%s', (_name, rejection, expected) => {
    expect(page.error_message(rejection)).toBe(expected());
  });
});

test('a mapped code is shown in the language of the moment', async () => {
  const zh = await load_page({ in_shell: true, language: 'zh' });
  expect(zh.error_message('lock_failed: Could not lock')).toBe(
    '无法锁定配置文件，请检查访问权限并确认没有其他操作正在进行。',
  );
  expect(zh.error_message('{"code":"ACC_011","message":"English from the gateway"}')).toBe(
    'English from the gateway',
  );
  page = await load_page({ in_shell: true, language: 'en' });
});
