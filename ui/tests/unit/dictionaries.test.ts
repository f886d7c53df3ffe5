import { expect, test } from 'vitest';

import { error_text_keys } from '../../src/bridge/error_text';
import { EnDictionary, ZhDictionary } from '../../src/i18n/dictionaries';

type Tree = { [key: string]: string | Tree };

function leaves(tree: Tree, prefix = ''): Map<string, string> {
  const found = new Map<string, string>();
  for (const [key, value] of Object.entries(tree)) {
    if (typeof value === 'string') found.set(prefix + key, value);
    else for (const [inner, text] of leaves(value, `${prefix}${key}.`)) found.set(inner, text);
  }
  return found;
}

const en = leaves(EnDictionary as Tree);
const zh = leaves(ZhDictionary as Tree);
const placeholders = (text: string) => [...text.matchAll(/\{\{(\w+)\}\}/g)].map((m) => m[1]).sort();

test('both dictionaries hold the same keys', () => {
  expect([...zh.keys()].sort()).toEqual([...en.keys()].sort());
});

test('every key has the same placeholders in both languages', () => {
  for (const [key, text] of en) expect(placeholders(zh.get(key) ?? ''), key).toEqual(placeholders(text));
});

test('texts are plain: no plural variants, no empty text', () => {
  for (const [key, text] of [...en, ...zh]) {
    expect(key, key).not.toMatch(/_(zero|one|two|few|many|other)$/);
    expect(text.trim(), key).not.toBe('');
  }
});

test('the only nested group is errors, and every mapped error code has its text', () => {
  const groups = Object.entries(EnDictionary).filter(([, value]) => typeof value !== 'string').map(([key]) => key);
  expect(groups).toEqual(['errors']);
  for (const key of [...Object.values(error_text_keys), 'errors.unknown']) {
    expect(en.has(key), key).toBe(true);
  }
});
