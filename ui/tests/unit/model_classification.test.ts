import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { describe, expect, test } from 'vitest';

import {
  agent_model_family,
  claude_desktop_model_rules,
  classify_gateway_models,
  is_claude_desktop_model,
  is_text_model,
  model_family,
  type GatewayModel,
  type PublicCatalogueEntry,
} from '../../src/models/model_classification';

describe('is_text_model', () => {
  const rows: Array<[string, string, boolean]> = [
    ['text-embedding-3-small', '', false],
    ['gpt-4o-mini-tts', '', false],
    ['whisper-1', '', false],
    ['dall-e-3', '', false],
    ['omni-moderation-latest', '', false],
    ['gpt-4o-realtime-preview', '', false],
    ['bge-reranker-v2', '', false],
    ['imagen-3', '', true],
    ['gpt-5', 'IMAGE', false],
    ['gpt-5', 'text,image', true],
    ['gpt-5', '', true],
  ];
  test.each(rows)('%s with input mode "%s" -> %s', (id, mode, expected) => {
    expect(is_text_model(id, mode)).toBe(expected);
  });
});

describe('model_family', () => {
  const rows: Array<[string, Parameters<typeof model_family>[0], string]> = [
    ['deepseek-chat', { id: 'deepseek-chat' }, 'domestic'],
    ['qwen-max', { id: 'qwen-max' }, 'domestic'],
    ['glm-4', { id: 'glm-4' }, 'domestic'],
    ['Zhipu by owner', { id: 'chat-pro', owned_by: 'zhipu' }, 'domestic'],
    ['the Zhipu brand domain by provider', { id: 'chat-pro', provider: 'z.ai' }, 'domestic'],
    ['kimi-k2', { id: 'kimi-k2' }, 'domestic'],
    ['a Chinese display name', { id: 'x-1', display_name: '通义千问' }, 'domestic'],
    ['qwen and gpt: domestic first', { id: 'qwen-gpt-mix' }, 'domestic'],
    ['claude-3-haiku', { id: 'claude-3-haiku' }, 'claude'],
    ['an Anthropic maker', { id: 'assistant-1', provider: 'Anthropic' }, 'claude'],
    ['o3-mini', { id: 'o3-mini' }, 'gpt'],
    ['openai/o4-mini', { id: 'openai/o4-mini' }, 'gpt'],
    ['gpt-4.1', { id: 'gpt-4.1' }, 'gpt'],
    ['gpt-5-codex', { id: 'gpt-5-codex' }, 'gpt'],
    ['o2-mini is not gpt by name', { id: 'o2-mini' }, 'other'],
    ['pro3-mini: o3 inside a word', { id: 'pro3-mini' }, 'other'],
    ['llama-3 of meta', { id: 'llama-3', owned_by: 'meta' }, 'other'],
    ['openai as maker never gives gpt', { id: 'assistant-1', provider: 'openai' }, 'other'],
  ];
  test.each(rows)('%s', (_name, model, family) => {
    expect(model_family(model)).toBe(family);
  });
});

describe('the Claude Desktop rules', () => {
  test('hold the very pattern texts of the native side', () => {
    const native = JSON.parse(readFileSync(resolve(process.cwd(), '../config/claude_desktop_model_rules.json'), 'utf8'));
    expect(claude_desktop_model_rules.accepted.source).toBe(native.accepted);
    expect(claude_desktop_model_rules.rejected.source).toBe(native.rejected);
    expect(claude_desktop_model_rules.rejected.source.split('|')).toHaveLength(56);
    expect(claude_desktop_model_rules.accepted.flags).toBe('');
  });

  const rows: Array<[string, boolean]> = [
    ['Claude-Sonnet-4', true],
    ['claude-deepseek-distill', false],
    ['claude-ling-1', false],
    ['claude-darling-1', true],
    ['mythos-1', true],
    ['claude-k2.5', false],
    ['claude-phi3', false],
    ['claude-amazon-nova', true],
    ['anthropic.claude-amazon.nova', false],
    ['claude-ds-lite', false],
    ['gpt-5', false],
  ];
  test.each(rows)('%s -> %s', (id, accepted) => {
    expect(is_claude_desktop_model(id)).toBe(accepted);
  });

  test('agent_model_family gives claude-desktop only claude and other', () => {
    expect(agent_model_family('claude-desktop', { id: 'mythos-1' })).toBe('claude');
    expect(model_family({ id: 'mythos-1' })).toBe('other');
    expect(agent_model_family('claude-cli', { id: 'mythos-1' })).toBe('other');
    expect(agent_model_family('claude-desktop', { id: 'claude-sonnet-4', display_name: 'Kimi Sonnet' })).toBe('other');
    expect(agent_model_family('claude-desktop', { id: 'gpt-5' })).toBe('other');
  });
});

describe('classify_gateway_models', () => {
  const entry = (id: string, extra: Partial<GatewayModel> = {}): GatewayModel => ({ id, ...extra });
  const catalogue = (modelCode: string, modelCapabilities: unknown, extra: Partial<PublicCatalogueEntry> = {}): PublicCatalogueEntry => ({
    modelId: `m-${modelCode}`, modelCode, modelName: `${modelCode} name`, modelCapabilities, ...extra,
  });
  const ids = (models: Array<{ id: string }>) => models.map((m) => m.id);

  test('import agents keep text models whose every capability code is 1', () => {
    const entries = [entry('a'), entry('b'), entry('c'), entry('d'), entry('e'), entry('text-embedding-3')];
    const public_catalogue = [catalogue('a', '1'), catalogue('b', '1,2'), catalogue('c', ''), catalogue('e', '1, 1'), catalogue('text-embedding-3', '1')];
    expect(ids(classify_gateway_models('workbuddy', null, entries, public_catalogue, []))).toEqual(['a', 'e']);
    expect(ids(classify_gateway_models('deepseek-harness', null, entries, public_catalogue, []))).toEqual(['a', 'e']);
  });

  test('claude-desktop drops models whose codes are only 2 or 3, keeps 1,2, and applies the rules', () => {
    const entries = [entry('claude-a'), entry('claude-b'), entry('claude-c'), entry('claude-d'), entry('gpt-5'), entry('claude-e')];
    const public_catalogue = [catalogue('claude-a', '2'), catalogue('claude-b', 3), catalogue('claude-c', '2,3'), catalogue('claude-d', '1,2')];
    expect(ids(classify_gateway_models('claude-desktop', null, entries, public_catalogue, []))).toEqual(['claude-d', 'claude-e']);
  });

  test('the agents keep their own family and the domestic one', () => {
    const entries = ['gpt-5', 'claude-sonnet-4', 'deepseek-v3', 'llama-3', 'kimi-k2', 'moonshot-8k'].map((id) => entry(id));
    expect(ids(classify_gateway_models('codex-cli', null, entries, [], []))).toEqual(['gpt-5', 'deepseek-v3', 'kimi-k2', 'moonshot-8k']);
    expect(ids(classify_gateway_models('claude-cli', null, entries, [], []))).toEqual(['claude-sonnet-4', 'deepseek-v3', 'kimi-k2', 'moonshot-8k']);
    const with_provider = [...entries, entry('chat-1', { provider: 'Moonshot' })];
    expect(ids(classify_gateway_models('kimi-code', null, with_provider, [], []))).toEqual(['kimi-k2', 'moonshot-8k', 'chat-1']);
  });

  test('names and providers are normalised from the catalogues; the first kept entry of an id wins', () => {
    const entries = [
      entry('gpt-5', { display_name: 'gpt-5', provider: '  ' }),
      entry('gpt-5', { display_name: 'Second' }),
      entry(' '),
      entry('dall-e-3'),
      entry('gpt-4.1', { display_name: '  GPT 4.1  ', owned_by: ' openai ' }),
    ];
    const codex = [{ modelId: 'c1', modelCode: 'gpt-5', modelName: 'Old name', provider: 'Old' },
      { modelId: 'c2', modelCode: 'gpt-5', modelName: 'GPT-5', provider: 'OpenAI' }];
    const models = classify_gateway_models('codex-desktop', null, entries, [], codex);
    expect(models.map((m) => [m.id, m.display_name, m.provider, m.owned_by])).toEqual([
      ['gpt-5', 'GPT-5', 'OpenAI', ''],
      ['gpt-4.1', 'GPT 4.1', '', 'openai'],
    ]);
  });

  test('a skipped entry does not hold its id, and the configured label names claude-desktop\'s model', () => {
    const entries = [entry('claude-x', { input_mode: 'image' }), entry('claude-x'), entry('claude-y')];
    const status = { configuredModel: 'claude-y', configuredModelLabel: '  My Claude ' };
    const public_catalogue = [catalogue('claude-x', '1'), catalogue('claude-y', '1', { modelName: '' as string })];
    const models = classify_gateway_models('claude-desktop', status, entries, public_catalogue, []);
    expect(models.map((m) => [m.id, m.display_name])).toEqual([
      ['claude-x', 'claude-x name'],
      ['claude-y', 'My Claude'],
    ]);
  });

  test('an input mode from the catalogue makes a model non-text', () => {
    const models = classify_gateway_models('workbuddy', null, [entry('pic-1')], [catalogue('pic-1', '1', { inputMode: 'image' })], []);
    expect(models).toEqual([]);
  });
});
