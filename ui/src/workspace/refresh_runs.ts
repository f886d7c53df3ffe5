// One refresh of the workspace: the six detections at once, then the latest
// versions (never awaited) and the balance. A run overtaken by a newer one changes
// nothing: neither its detections, its latest versions nor its balance.
import type { AgentStatus, BalanceAnswer } from '../bridge/commands';
import { AgentCardTable, type CardAgentId } from './agent_cards';

export type Detections = Partial<Record<CardAgentId, AgentStatus>>;

export interface RefreshCalls {
  detect: (id: CardAgentId) => Promise<AgentStatus>;
  latest_version: (id: CardAgentId, target: AgentStatus['versionTarget']) => Promise<string | null>;
  balance: () => Promise<BalanceAnswer>;
}

export interface RefreshEffects {
  busy: (value: boolean) => void;
  detections: (found: Detections) => void; // also empties the latest versions
  latest: (id: CardAgentId, version: string) => void;
  balance: (answer: BalanceAnswer) => void;
  balance_failed: (failure: unknown) => void;
}

function wants_latest_version(d: AgentStatus | undefined): d is AgentStatus {
  return !!d && d.available === true && typeof d.version === 'string' && d.version !== '' && d.comparisonVersion !== null;
}

export function create_refresher(calls: RefreshCalls, effects: RefreshEffects) {
  let generation = 0;
  let ended = false;
  const current = (g: number) => !ended && generation === g;

  async function refresh_agents(with_balance = true): Promise<Detections> {
    generation += 1;
    const g = generation;
    effects.busy(true);
    const answers = await Promise.allSettled(AgentCardTable.map((card) => calls.detect(card.id)));
    const found: Detections = {};
    answers.forEach((answer, i) => {
      if (answer.status === 'fulfilled') found[AgentCardTable[i].id] = answer.value;
    });
    if (!current(g)) return found; // the busy state belongs to the newer run
    effects.detections(found);
    for (const card of AgentCardTable) {
      const d = found[card.id];
      if (!wants_latest_version(d)) continue;
      calls.latest_version(card.id, d.versionTarget).then(
        (version) => {
          if (typeof version === 'string' && version !== '' && current(g)) effects.latest(card.id, version);
        },
        () => {},
      );
    }
    if (with_balance) {
      try {
        const answer = await calls.balance();
        // An older run's amount must never replace a newer run's.
        if (current(g)) effects.balance(answer);
      } catch (failure) {
        if (!ended) effects.balance_failed(failure);
      }
    }
    if (current(g)) effects.busy(false);
    return found;
  }

  return {
    refresh_agents,
    // Answers that arrive after the workspace is gone are ignored.
    end: () => {
      ended = true;
    },
  };
}
