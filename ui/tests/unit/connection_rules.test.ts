import { describe, expect, test } from 'vitest';

import type { AgentId, KeyRecord } from '../../src/bridge/commands';
import {
  ALL_MODELS,
  choice_of,
  dedupe_keys,
  kept_key_choice,
  masked_key_label,
  preview_payload,
  series_cards,
  starting_series,
  without_key,
  type PreviewInput,
} from '../../src/connection/connection_rules';
import { list_active_keys, type KeysCall } from '../../src/connection/key_listing';
import { capability_entries } from '../../src/connection/model_loading';
import type { DialogModel } from '../../src/models/model_classification';

const model = (id: string, display_name = ''): DialogModel => ({ id, display_name, provider: '', owned_by: '' });
const key = (apiKeyId: string, extra: Partial<KeyRecord> = {}): KeyRecord => ({
  apiKeyId,
  keyName: apiKeyId,
  keyPrefix: 'sk-ab',
  status: 'active',
  plainApiKey: `sk-plain-${apiKeyId}`,
  ...extra,
});

describe('the masked key label', () => {
  const rows: Array<[string, unknown, string]> = [
    ['a prefix and eight bullets', 'sk-ab12', 'sk-ab12••••••••'],
    ['the prefix trimmed', '  sk-ab  ', 'sk-ab••••••••'],
    ['a blank prefix: the bullets alone', '   ', '••••••••'],
    ['no prefix at all', undefined, '••••••••'],
    ['a prefix that is not text', 42, '••••••••'],
  ];
  test.each(rows)('%s', (_name, keyPrefix, expected) => {
    expect(masked_key_label({ keyPrefix } as KeyRecord)).toBe(expected);
  });
});

describe('the key listing', () => {
  test('a key listed twice keeps its first place and its last fields', () => {
    const listed = dedupe_keys([key('a', { keyName: 'old' }), key('b'), key('a', { keyName: 'new' })]);
    expect(listed.map((k) => [k.apiKeyId, k.keyName])).toEqual([['a', 'new'], ['b', 'b']]);
  });

  const choices: Array<[string, KeyRecord[], string, string]> = [
    ['the previous choice while still usable', [key('a'), key('b')], 'b', 'b'],
    ['the previous choice gone: the only usable key', [key('a'), key('b', { plainApiKey: ' ' })], 'b', 'a'],
    ['two usable and no previous choice: none', [key('a'), key('b')], '', ''],
    ['a disabled key is never chosen', [key('a', { status: 'disabled' })], 'a', ''],
  ];
  test.each(choices)('choice: %s', (_name, keys, previous, expected) => {
    expect(kept_key_choice(keys, previous)).toBe(expected);
  });

  // Each row: what each page answers (by page number) and the pages asked for.
  const page_of = (total: number, ids: string[]) => ({ pageNo: 0, pageSize: 100, total, records: ids.map((id) => key(id)) });
  const ids = (from: number, count: number) => Array.from({ length: count }, (_, i) => `k${from + i}`);
  const paging: Array<[string, (page: number) => ReturnType<typeof page_of>, number]> = [
    ['250 keys: three pages', (page) => page_of(250, ids((page - 1) * 100, page < 3 ? 100 : 50)), 3],
    ['a total of 0: one call', () => page_of(0, []), 1],
    ['an empty page ends paging although total promises more', (page) => page_of(500, page === 1 ? ids(0, 100) : []), 2],
    ['a page that adds no new key ends paging', () => page_of(1000, ids(0, 100)), 2],
    ['a huge total and always new keys: at most 100 pages', (page) => page_of(1e9, ids(page * 100, 100)), 100],
    ['a total that is no number: one page', () => ({ ...page_of(0, ids(0, 100)), total: 'many' as unknown as number }), 1],
  ];
  test.each(paging)('paging: %s', async (_name, answer, pages) => {
    const asked: number[] = [];
    const call: KeysCall = async (pageNo, pageSize, status) => {
      expect([pageSize, status]).toEqual([100, 'active']);
      asked.push(pageNo);
      return answer(pageNo);
    };
    await list_active_keys(call);
    expect(asked).toEqual(Array.from({ length: pages }, (_, i) => i + 1));
  });

  test('only active records are kept', async () => {
    const listed = await list_active_keys(async () => ({
      pageNo: 1, pageSize: 100, total: 2, records: [key('a'), key('b', { status: 'disabled' })],
    }));
    expect(listed.map((k) => k.apiKeyId)).toEqual(['a']);
  });
});

describe('the starting series', () => {
  const rows: Array<[string, AgentId, string | null, string[], string]> = [
    ['codex: a configured domestic model', 'codex-cli', 'deepseek-chat', ['gpt-5', 'deepseek-chat'], 'domestic'],
    ['codex: a configured gpt model', 'codex-cli', 'gpt-5', ['deepseek-chat', 'gpt-5'], 'gpt'],
    ['codex: the configured model not kept, some gpt kept', 'codex-cli', 'gpt-4.1', ['deepseek-chat', 'gpt-5'], 'gpt'],
    ['codex: the configured model not kept, no gpt kept', 'codex-cli', 'gpt-4.1', ['deepseek-chat', 'qwen-max'], 'domestic'],
    ['codex: nothing kept', 'codex-cli', 'deepseek-chat', [], 'gpt'],
    ['claude code: nothing configured, claude kept', 'claude-cli', null, ['qwen-max', 'claude-sonnet-4'], 'claude'],
    ['claude code: only domestic kept', 'claude-cli', null, ['qwen-max'], 'domestic'],
    ['claude code: a configured domestic model', 'claude-cli', 'glm-4', ['claude-sonnet-4', 'glm-4'], 'domestic'],
    ['claude desktop always starts on claude', 'claude-desktop', 'claude-opus-4', ['claude-opus-4'], 'claude'],
    ['an import agent with only domestic models', 'workbuddy', null, ['qwen-max'], 'domestic'],
  ];
  test.each(rows)('%s', (_name, agent, configured, kept, expected) => {
    expect(starting_series(agent, configured, kept.map((id) => model(id)))).toBe(expected);
  });

  test('the series cards: up to four names for claude agents; always the standing text for codex domestic', () => {
    const models = ['qwen-a', 'qwen-b', 'glm-4', 'kimi-k2', 'deepseek-chat', 'claude-x'].map((id) => model(id));
    const claude = series_cards('claude-cli', models);
    expect(claude.map((c) => c.series)).toEqual(['claude', 'domestic']);
    expect(claude[1].body).toEqual({ names: 'qwen-a · qwen-b · glm-4 · kimi-k2' });
    expect(series_cards('claude-cli', [model('qwen-a')])[0].body).toEqual({ key: 'claudeSeriesBody' });
    const codex = series_cards('codex-cli', models);
    expect(codex.map((c) => [c.series, c.body])).toEqual([
      ['gpt', { key: 'gptSeriesBody' }],
      ['domestic', { key: 'domesticSeriesBody' }],
    ]);
  });
});

describe('the effort that is sent', () => {
  const levels = { levels: ['low', 'medium', 'high'], default: 'medium' };
  // Each row: the configured model and effort, the picked effort, the capabilities, and what is sent.
  const rows: Array<[string, string | null, string | null, string, Record<string, typeof levels | null>, string]> = [
    ['the configured effort of the configured model', 'gpt-5', 'high', '', { 'gpt-5': levels }, 'high'],
    ['a picked level wins', 'gpt-5', 'high', 'low', { 'gpt-5': levels }, 'low'],
    ['a picked level the model lacks: the configured one', 'gpt-5', 'high', 'xhigh', { 'gpt-5': levels }, 'high'],
    ['neither listed: the model default', 'gpt-5', 'max', 'xhigh', { 'gpt-5': levels }, 'medium'],
    ['another default model: no configured effort', 'gpt-4.1', 'high', '', { 'gpt-5': levels }, 'medium'],
    ['no capability entry: nothing', 'gpt-5', 'high', 'low', { 'gpt-5': null }, ''],
  ];
  test.each(rows)('%s', (_name, configured_model, configured_effort, effort_choice, capabilities, expected) => {
    const choice = choice_of({
      agent: 'codex-cli',
      visible: [model('gpt-5'), model('gpt-5-mini')],
      model_choice: ALL_MODELS,
      capabilities,
      effort_choice,
      configured_model,
      configured_effort,
    });
    expect(choice.default_model).toBe('gpt-5');
    expect(choice.effective_effort).toBe(expected);
  });

  test('129 models are too many; one of them is not', () => {
    const visible = Array.from({ length: 129 }, (_, i) => model(`gpt-${i}`));
    const base = { agent: 'codex-cli' as const, visible, capabilities: {}, effort_choice: '', configured_model: null, configured_effort: null };
    expect(choice_of({ ...base, model_choice: ALL_MODELS })).toMatchObject({ too_many: true });
    expect(choice_of({ ...base, model_choice: 'gpt-7' })).toMatchObject({ too_many: false, selected_ids: ['gpt-7'] });
    expect(choice_of({ ...base, visible: [], model_choice: ALL_MODELS })).toMatchObject({ effective_choice: '__no_models__', selected_ids: [] });
  });
});

describe('the preview request', () => {
  const base: PreviewInput = {
    agent: 'codex-cli',
    api_key: 'sk-key',
    model: 'b',
    models: ['b', 'a'],
    preserve_login: false,
    capabilities: { a: { levels: ['low'], default: 'low' } },
    effective_effort: '',
    protocol: 'openai-responses',
    visible: [model('a', 'Model A'), model('b'), model('c', 'Model C')],
  };
  // Each row: the input changes and the members sent, in order, with their values.
  const rows: Array<[string, Partial<PreviewInput>, Array<[string, unknown]>]> = [
    ['codex without an effort: reasoning for every id, no reasoningEffort', {}, [
      ['agentId', 'codex-cli'], ['apiKey', 'sk-key'], ['model', 'b'], ['models', ['b', 'a']],
      ['preserveCodexLogin', false], ['reasoning', { b: null, a: { levels: ['low'], default: 'low' } }],
    ]],
    ['codex desktop keeping the login, with an effort', { agent: 'codex-desktop', preserve_login: true, effective_effort: 'low' }, [
      ['agentId', 'codex-desktop'], ['apiKey', 'sk-key'], ['model', 'b'], ['models', ['b', 'a']],
      ['preserveCodexLogin', true], ['reasoning', { b: null, a: { levels: ['low'], default: 'low' } }], ['reasoningEffort', 'low'],
    ]],
    ['claude code: the four common members only', { agent: 'claude-cli', effective_effort: 'low' }, [
      ['agentId', 'claude-cli'], ['apiKey', 'sk-key'], ['model', 'b'], ['models', ['b', 'a']],
    ]],
    ['claude desktop: labels of the chosen visible models, the id when unnamed', { agent: 'claude-desktop' }, [
      ['agentId', 'claude-desktop'], ['apiKey', 'sk-key'], ['model', 'b'], ['models', ['b', 'a']],
      ['modelLabels', { a: 'Model A', b: 'b' }],
    ]],
    ['deepseek harness: protocol, then labels', { agent: 'deepseek-harness' }, [
      ['agentId', 'deepseek-harness'], ['apiKey', 'sk-key'], ['model', 'b'], ['models', ['b', 'a']],
      ['protocol', 'openai-responses'], ['modelLabels', { a: 'Model A', b: 'b' }],
    ]],
    ['workbuddy sends no labels', { agent: 'workbuddy' }, [
      ['agentId', 'workbuddy'], ['apiKey', 'sk-key'], ['model', 'b'], ['models', ['b', 'a']],
    ]],
  ];
  test.each(rows)('%s', (_name, change, expected) => {
    const payload = preview_payload({ ...base, ...change });
    expect(Object.entries(payload)).toEqual(expected);
    expect(payload).not.toHaveProperty('home');
  });
});

describe('small helpers', () => {
  test('a text never carries the key it was made with', () => {
    expect(without_key('bad key sk-123 and sk-123', 'sk-123')).toBe('bad key [REDACTED] and [REDACTED]');
    expect(without_key('nothing here', undefined)).toBe('nothing here');
  });

  test('capability entries: the model first, then the codex catalogue, missing values left out', () => {
    const models = [
      { ...model('a'), supported_reasoning_levels: ['low'], default_reasoning_level: null },
      model('b'),
      model('c'),
    ];
    const catalogue = [
      { modelId: '1', modelCode: 'a', modelName: 'A', supportedReasoningLevels: ['high'], defaultReasoningLevel: 'high' },
      { modelId: '2', modelCode: 'b', modelName: 'B', supportedReasoningLevels: ['minimal'] },
    ];
    expect(capability_entries(models, catalogue)).toEqual([
      { id: 'a', levels: ['low'], default: 'high' },
      { id: 'b', levels: ['minimal'] },
      { id: 'c' },
    ]);
  });
});
