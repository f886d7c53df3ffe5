// How a card is dragged: the pointer sensor that starts only for the primary
// button and never from a control inside the card, and the drop target rule.
import { PointerSensor, type CollisionDetection } from '@dnd-kit/core';
import type { PointerEvent } from 'react';

import { card_collision, type CardRect } from './agent_order';

const controls = 'button, a, input, select, textarea, [role="button"]';

// The sortable card itself carries role="button"; only controls inside it hold the
// drag back.
export function starts_drag(event: { button: number; target: EventTarget | null }): boolean {
  if (event.button !== 0 || !(event.target instanceof Element)) return false;
  const card = event.target.closest('[data-agent-id]');
  const control = event.target.closest(controls);
  return !(control && control !== card && card?.contains(control));
}

export class CardPointerSensor extends PointerSensor {
  static activators = [
    {
      eventName: 'onPointerDown' as const,
      handler: ({ nativeEvent }: PointerEvent) => starts_drag(nativeEvent),
    },
  ];
}

export const card_collision_detection: CollisionDetection = ({ active, collisionRect, droppableRects, pointerCoordinates }) => {
  const cards: CardRect[] = [];
  droppableRects.forEach((rect, id) => cards.push({ id: String(id), left: rect.left, top: rect.top, width: rect.width, height: rect.height }));
  const dragged: CardRect = { id: String(active.id), left: collisionRect.left, top: collisionRect.top, width: collisionRect.width, height: collisionRect.height };
  const hit = card_collision(pointerCoordinates, dragged, cards);
  return hit === null ? [] : [{ id: hit }];
};
