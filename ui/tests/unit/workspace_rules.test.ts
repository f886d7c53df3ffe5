import { describe, expect, test } from 'vitest';

import type { AgentStatus } from '../../src/bridge/commands';
import { card_collision, load_agent_layout, moved_order, sanitize_agent_order, type CardRect } from '../../src/workspace/agent_order';
import { card_ids } from '../../src/workspace/agent_cards';
import { format_usd } from '../../src/workspace/format_usd';
import { cli_failed, is_newer_version, parse_agent_version, version_label } from '../../src/workspace/version_display';

describe('the card order', () => {
  const rows: Array<[string, unknown, string[]]> = [
    ['repeats, foreign ids and numbers dropped', ['workbuddy', 'workbuddy', 'kimi-code', 7, 'codex-cli'], ['workbuddy', 'codex-cli']],
    ['not a list', { order: ['workbuddy'] }, []],
    ['null', null, []],
    ['upper case is foreign', ['Workbuddy'], []],
  ];
  test.each(rows)('sanitize: %s', (_name, value, expected) => {
    expect(sanitize_agent_order(value)).toEqual(expected);
  });

  const stored: Array<[string, string | null, string[]]> = [
    ['a stored order is completed in default order', '{"order":["workbuddy","workbuddy","kimi-code",7,"codex-cli"]}',
      ['workbuddy', 'codex-cli', 'claude-desktop', 'codex-desktop', 'claude-cli', 'deepseek-harness']],
    ['no entry', null, [...card_ids]],
    ['not JSON', '{order', [...card_ids]],
    ['order not a list', '{"order":"workbuddy"}', [...card_ids]],
    ['JSON null', 'null', [...card_ids]],
  ];
  test.each(stored)('load: %s', (_name, text, expected) => {
    if (text !== null) window.localStorage.setItem('tavro.agent-layout.v1', text);
    expect(load_agent_layout().order).toEqual(expected);
  });

  const moves: Array<[string, string, string, string[]]> = [
    ['forward lands after the target', 'claude-desktop', 'claude-cli',
      ['codex-desktop', 'claude-cli', 'claude-desktop', 'codex-cli', 'workbuddy', 'deepseek-harness']],
    ['backward lands before it', 'deepseek-harness', 'codex-desktop',
      ['claude-desktop', 'deepseek-harness', 'codex-desktop', 'claude-cli', 'codex-cli', 'workbuddy']],
    ['onto itself nothing', 'workbuddy', 'workbuddy', [...card_ids]],
    ['to a missing target nothing', 'workbuddy', 'kimi-code', [...card_ids]],
  ];
  test.each(moves)('move: %s', (_name, id, target, expected) => {
    expect(moved_order(card_ids, id as never, target as never)).toEqual(expected);
  });

  // Three cards in a row, 100 wide, 10 apart.
  const cards: CardRect[] = ['a', 'b', 'c'].map((id, i) => ({ id, left: i * 110, top: 0, width: 100, height: 100 }));
  const collisions: Array<[string, { x: number; y: number } | null, string]> = [
    ['the nearest centre under the pointer', { x: 250, y: 50 }, 'c'],
    ['between two cards, the nearer', { x: 104, y: 50 }, 'a'],
    ['left of every card: only itself', { x: -5, y: 50 }, 'b'],
    ['right of every card: only itself', { x: 400, y: 50 }, 'b'],
    ['below every card: only itself', { x: 50, y: 150 }, 'b'],
    ['no pointer: the dragged card\'s centre', null, 'c'],
  ];
  test.each(collisions)('collision: %s', (_name, pointer, expected) => {
    const dragged = pointer === null ? { id: 'b', left: 200, top: 0, width: 100, height: 100 } : cards[1];
    expect(card_collision(pointer, dragged, cards)).toBe(expected);
  });
});

const t = (key: string, values?: Record<string, unknown>) => (values ? `${key}:${JSON.stringify(values)}` : key);
const detection = (extra: Partial<AgentStatus>): AgentStatus => ({
  agentId: 'claude-cli', home: '/h', configPath: '/h/c', available: true, desktopInstalled: false, cliInstalled: true,
  connected: false, restoreBackupId: null, version: '1.2.3', versionSource: 'cli-command', versionKind: 'application',
  versionTarget: 'cli', versionStatus: 'ok', ...extra,
});

describe('the version line', () => {
  const rows: Array<[string, Partial<AgentStatus> | null, boolean, string]> = [
    ['a CLI whose check failed', { available: false, versionStatus: 'spawn_failed', version: null }, false, 'cliFailed'],
    ['a CLI that failed its command', { available: false, versionStatus: 'command_failed', version: null }, false, 'cliFailed'],
    ['not installed', { available: false, versionStatus: 'not_installed', version: null }, false, 'notInstalled'],
    ['a desktop app that failed is only not installed', { available: false, versionTarget: 'desktop', versionStatus: 'spawn_failed' }, false, 'notInstalled'],
    ['an application version', {}, false, 'installedVersion:{"version":"1.2.3"}'],
    ['a package version', { versionKind: 'package' }, false, 'installedPackageVersion:{"version":"1.2.3"}'],
    ['a file version', { versionKind: 'file' }, false, 'installedFileVersion:{"version":"1.2.3"}'],
    ['the DeepSeek Harness CLI', { agentId: 'deepseek-harness' }, false, 'installedCliVersion:{"version":"1.2.3"}'],
    ['available without a version', { version: '' }, false, 'versionUnavailable'],
    ['no detection while busy', null, true, 'checkingAgent'],
    ['no detection', null, false, 'agentStatusUnknown'],
  ];
  test.each(rows)('%s', (_name, extra, busy, expected) => {
    expect(version_label(extra === null ? null : detection(extra), busy, t)).toBe(expected);
  });

  test('cli_failed needs the CLI target', () => {
    expect(cli_failed(detection({ available: false, versionStatus: 'spawn_failed' }))).toBe(true);
    expect(cli_failed(detection({ available: true, versionStatus: 'spawn_failed' }))).toBe(false);
    expect(cli_failed(null)).toBe(false);
  });
});

describe('versions', () => {
  const parsed: Array<[string | null, ReturnType<typeof parse_agent_version>]> = [
    ['1.2', { numbers: [1, 2] }],
    ['v1.2.3.4', { numbers: [1, 2, 3, 4] }],
    ['1.2.3-beta.2+build.7', { numbers: [1, 2, 3], prerelease: 'beta.2' }],
    ['1.2.3+build', { numbers: [1, 2, 3] }],
    ['V1.2.3', null],
    [' 1.2.3', null],
    ['1', null],
    ['1.2.3.4.5', null],
    ['9007199254740992.0', null],
    [null, null],
  ];
  test.each(parsed)('parse %s', (text, expected) => {
    expect(parse_agent_version(text)).toEqual(expected);
  });

  const rows: Array<[string, Partial<AgentStatus> & { comparisonVersion?: string | null }, string | null, boolean]> = [
    ['1.2 -> 1.2.1 for claude-cli', { version: '1.2' }, '1.2.1', true],
    ['1.2 -> 1.2.1 for workbuddy', { agentId: 'workbuddy', version: '1.2' }, '1.2.1', false],
    ['beta.2 -> beta.10', { version: '1.2.3-beta.2' }, '1.2.3-beta.10', true],
    ['1.2.3 -> rc.1', { version: '1.2.3' }, '1.2.3-rc.1', false],
    ['rc.1 -> 1.2.3', { version: '1.2.3-rc.1' }, '1.2.3', true],
    ['rc.1 -> 1.2.3 for workbuddy', { agentId: 'workbuddy', version: '1.2.3-rc.1' }, '1.2.3', false],
    ['four positions', { version: '1.2.3.4' }, '1.2.3.5', true],
    ['an older latest', { version: '2.0.0' }, '1.9.9', false],
    ['the same', { version: '2.0.0' }, '2.0.0', false],
    ['an upper-case V installed', { version: 'V1.2.3' }, '1.2.4', false],
    ['a file version never', { versionKind: 'file', version: '1.0.0' }, '2.0.0', false],
    ['a package without a comparison version', { versionKind: 'package', version: '1.0.0' }, '2.0.0', false],
    ['a package compares its comparison version', { agentId: 'codex-desktop', versionKind: 'package', version: '9.9.9', comparisonVersion: '1.0.0' }, '1.5.0', true],
    ['a comparison version present as null', { agentId: 'codex-desktop', version: '1.0.0', comparisonVersion: null }, '2.0.0', false],
    ['not available', { available: false }, '9.0.0', false],
    ['no latest', {}, null, false],
  ];
  test.each(rows)('is_newer_version: %s', (_name, extra, latest, expected) => {
    expect(is_newer_version(detection(extra), latest)).toBe(expected);
  });
});

describe('format_usd', () => {
  const rows: Array<[unknown, string]> = [
    [null, '—'], [undefined, '—'], ['', '—'], ['   ', '—'], ['abc', '—'], [Infinity, '—'],
    [0, '$0.00'], [12.5, '$12.50'], ['1234.567', '$1,234.57'], [-3, '-$3.00'], ['1e3', '$1,000.00'],
  ];
  test.each(rows)('%s -> %s', (value, text) => {
    expect(format_usd(value)).toBe(text);
  });
});
