// The six agent cards in their default order: the icon style beside `agent-icon`
// and the image under /assets/agents/.
import type { AgentId } from '../bridge/commands';

export type CardAgentId = Exclude<AgentId, 'kimi-code'>;

export interface AgentCard {
  id: CardAgentId;
  icon: string;
  image: string;
}

export const AgentCardTable: readonly AgentCard[] = [
  { id: 'claude-desktop', icon: 'claude', image: 'desktop-claude.png' },
  { id: 'codex-desktop', icon: 'codex', image: 'desktop-codex.png' },
  { id: 'claude-cli', icon: 'claude', image: 'desktop-claude.png' },
  { id: 'codex-cli', icon: 'codex', image: 'desktop-codex.png' },
  { id: 'workbuddy', icon: 'workbuddy', image: 'workbuddy.png' },
  { id: 'deepseek-harness', icon: 'deepseek-harness', image: 'deepseek-harness.png' },
];

export const card_ids: readonly CardAgentId[] = AgentCardTable.map((card) => card.id);

export function is_card_id(value: unknown): value is CardAgentId {
  return typeof value === 'string' && (card_ids as readonly string[]).includes(value);
}
