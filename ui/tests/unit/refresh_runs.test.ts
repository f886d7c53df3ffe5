import { describe, expect, test } from 'vitest';

import type { AgentStatus, BalanceAnswer } from '../../src/bridge/commands';
import type { CardAgentId } from '../../src/workspace/agent_cards';
import { create_refresher } from '../../src/workspace/refresh_runs';
import { later } from './later';

const settle = () => new Promise((done) => setTimeout(done, 0));

const detection = (agentId: string, extra: Partial<AgentStatus> = {}) =>
  ({ agentId, available: true, version: '1.0.0', versionTarget: 'cli', ...extra }) as AgentStatus;

const money = (amount: number) => ({ availableBalanceAmount: amount }) as BalanceAnswer;

function harness(detect_answers: () => (id: CardAgentId) => Promise<AgentStatus>) {
  const log: string[] = [];
  const latest_asked: string[] = [];
  const balances: Array<ReturnType<typeof later<BalanceAnswer>>> = [];
  const latest: Array<{ id: string; answer: ReturnType<typeof later<string | null>> }> = [];
  let detect = detect_answers();
  const runs = create_refresher(
    {
      detect: (id) => detect(id),
      latest_version: (id) => {
        latest_asked.push(id);
        const answer = later<string | null>();
        latest.push({ id, answer });
        return answer.promise;
      },
      balance: () => {
        const answer = later<BalanceAnswer>();
        balances.push(answer);
        return answer.promise;
      },
    },
    {
      busy: (value) => log.push(`busy ${value}`),
      detections: (found) => log.push(`detections ${Object.values(found).map((d) => d!.version).join(',')}`),
      latest: (id, version) => log.push(`latest ${id} ${version}`),
      balance: (answer) => log.push(`balance ${answer.availableBalanceAmount}`),
      balance_failed: () => log.push('balance failed'),
    },
  );
  return { runs, log, latest_asked, balances, latest, set_detect: (next: typeof detect) => { detect = next; } };
}

describe('a refresh', () => {
  test('asks the latest version only of installed agents with a version and a comparison version not null', async () => {
    const answers: Record<string, Partial<AgentStatus> & { comparisonVersion?: string | null }> = {
      'claude-desktop': { available: false },
      'codex-desktop': { comparisonVersion: null },
      'claude-cli': { version: '' },
      'codex-cli': {},
      workbuddy: { comparisonVersion: '2.0' },
      'deepseek-harness': { version: null },
    };
    const h = harness(() => async (id) => detection(id, answers[id]));
    await h.runs.refresh_agents(false);
    expect(h.latest_asked).toEqual(['codex-cli', 'workbuddy']);
  });

  test('a failed detect leaves its agent out; the balance comes after the detections', async () => {
    const h = harness(() => async (id) => {
      if (id === 'workbuddy') throw 'detect_failed: no';
      return detection(id, { version: '2.0.0' });
    });
    const done = h.runs.refresh_agents(true);
    await settle();
    expect(h.balances).toHaveLength(1);
    h.balances[0].resolve(money(5));
    const found = await done;
    expect(Object.keys(found)).not.toContain('workbuddy');
    expect(h.log).toEqual(['busy true', 'detections 2.0.0,2.0.0,2.0.0,2.0.0,2.0.0', 'balance 5', 'busy false']);
  });

  test('a run overtaken by a newer one changes nothing, and leaves the busy state to the newer run', async () => {
    const first = later<void>();
    const h = harness(() => async (id) => {
      await first.promise;
      return detection(id, { version: '1.1.1' });
    });
    const older = h.runs.refresh_agents(true);
    h.set_detect(async (id) => detection(id, { version: '2.2.2' }));
    const newer = h.runs.refresh_agents(false);
    await newer;
    first.resolve();
    await older;
    await settle();
    expect(h.log).toEqual(['busy true', 'busy true', 'detections 2.2.2,2.2.2,2.2.2,2.2.2,2.2.2,2.2.2', 'busy false']);
    expect(h.balances).toHaveLength(0);
  });

  test('the balance of a run overtaken while it waited for it is dropped', async () => {
    const h = harness(() => async (id) => detection(id));
    const older = h.runs.refresh_agents(true);
    await settle();
    expect(h.balances).toHaveLength(1);
    await h.runs.refresh_agents(false); // e.g. after a connection: no balance of its own
    h.balances[0].resolve(money(1));
    await older;
    expect(h.log.filter((line) => line.startsWith('balance'))).toEqual([]);
    expect(h.log.at(-1)).toBe('busy false');
  });

  test('a latest version answered after a newer run started is dropped; null and empty never count', async () => {
    const h = harness(() => async (id) => detection(id, { comparisonVersion: undefined }));
    await h.runs.refresh_agents(false);
    const asked = [...h.latest];
    asked[0].answer.resolve('');
    asked[1].answer.resolve(null);
    asked[2].answer.resolve('9.9.9');
    await settle();
    await h.runs.refresh_agents(false);
    asked[3].answer.resolve('8.8.8');
    asked[4].answer.reject('network_error');
    await settle();
    expect(h.log.filter((line) => line.startsWith('latest'))).toEqual([`latest ${asked[2].id} 9.9.9`]);
  });

  test('a failed balance is reported and nothing is applied once the workspace is gone', async () => {
    const h = harness(() => async (id) => detection(id));
    const run = h.runs.refresh_agents(true);
    await settle();
    h.balances[0].reject('{"code":"500"}');
    await run;
    expect(h.log).toContain('balance failed');
    const gone = h.runs.refresh_agents(true);
    h.runs.end();
    await gone;
    expect(h.log.filter((line) => line.startsWith('detections'))).toHaveLength(1);
  });
});
