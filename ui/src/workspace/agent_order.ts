// The order of the agent cards, as the user arranged it, kept in page storage.
import { card_ids, is_card_id, type CardAgentId } from './agent_cards';

export const AGENT_LAYOUT_KEY = 'tavro.agent-layout.v1';

export interface AgentLayout {
  order: CardAgentId[];
}

export function sanitize_agent_order(value: unknown): CardAgentId[] {
  if (!Array.isArray(value)) return [];
  const order: CardAgentId[] = [];
  for (const member of value) if (is_card_id(member) && !order.includes(member)) order.push(member);
  return order;
}

function storage(): Storage | null {
  try {
    return window.localStorage;
  } catch {
    return null;
  }
}

export function load_agent_layout(): AgentLayout {
  const store = storage();
  if (!store) return { order: [...card_ids] };
  try {
    const parsed: unknown = JSON.parse(store.getItem(AGENT_LAYOUT_KEY) ?? 'null');
    const known = sanitize_agent_order((parsed as { order?: unknown } | null)?.order);
    return { order: [...known, ...card_ids.filter((id) => !known.includes(id))] };
  } catch {
    return { order: [...card_ids] };
  }
}

export function save_agent_layout(layout: AgentLayout): void {
  try {
    storage()?.setItem(AGENT_LAYOUT_KEY, JSON.stringify({ order: layout.order }));
  } catch {
    // the order still applies for this run
  }
}

// A card moved forward lands just after the target, one moved back just before it.
export function moved_order(order: readonly CardAgentId[], id: CardAgentId, target: CardAgentId): CardAgentId[] {
  const at = order.indexOf(target);
  if (id === target || at < 0 || !order.includes(id)) return [...order];
  const rest = order.filter((member) => member !== id);
  rest.splice(at, 0, id);
  return rest;
}

export interface Point {
  x: number;
  y: number;
}

export interface CardRect {
  id: string;
  left: number;
  top: number;
  width: number;
  height: number;
}

const centre = (rect: Omit<CardRect, 'id'>): Point => ({ x: rect.left + rect.width / 2, y: rect.top + rect.height / 2 });

function closest_centre(point: Point, cards: readonly CardRect[]): string | null {
  let best: string | null = null;
  let distance = Infinity;
  for (const card of cards) {
    const c = centre(card);
    const d = Math.hypot(c.x - point.x, c.y - point.y);
    if (d < distance) {
      distance = d;
      best = card.id;
    }
  }
  return best;
}

// The drop target of a drag: nothing but the dragged card itself when the pointer
// lies beyond every card on one side, else the card with the nearest centre.
export function card_collision(pointer: Point | null, dragged: CardRect, cards: readonly CardRect[]): string | null {
  if (pointer && cards.length > 0) {
    const outside =
      cards.every((card) => pointer.x < card.left) ||
      cards.every((card) => pointer.x > card.left + card.width) ||
      cards.every((card) => pointer.y < card.top) ||
      cards.every((card) => pointer.y > card.top + card.height);
    if (outside) return dragged.id;
    return closest_centre(pointer, cards);
  }
  return closest_centre(centre(dragged), cards);
}
