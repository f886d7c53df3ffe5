// The six cards in the user's order, dragged with the pointer (dnd-kit) and moved
// with Alt and the arrows.
import { DndContext, useSensor, useSensors, type DragEndEvent } from '@dnd-kit/core';
import { SortableContext, rectSortingStrategy } from '@dnd-kit/sortable';
import { useMediaQuery } from '@mui/material';
import type { ReactNode } from 'react';

import { AgentCardTable, is_card_id, type AgentCard, type CardAgentId } from './agent_cards';
import { CardPointerSensor, card_collision_detection } from './card_drag';
import { SortableAgentCard } from './SortableAgentCard';

export interface AgentCardGridProps {
  order: readonly CardAgentId[];
  move_agent: (id: CardAgentId, target: CardAgentId) => void;
  on_menu: (id: CardAgentId, position: { left: number; top: number }) => void;
  render_card: (card: AgentCard) => ReactNode;
}

export function AgentCardGrid({ order, move_agent, on_menu, render_card }: AgentCardGridProps) {
  const reduced_motion = useMediaQuery('(prefers-reduced-motion: reduce)');
  const sensors = useSensors(useSensor(CardPointerSensor, { activationConstraint: { distance: 6 } }));

  const move_by_keyboard = (id: CardAgentId, step: -1 | 1) => {
    const neighbour = order[order.indexOf(id) + step];
    if (neighbour === undefined) return;
    move_agent(id, neighbour);
    requestAnimationFrame(() => document.querySelector<HTMLElement>(`[data-agent-id="${id}"]`)?.focus());
  };

  const on_drag_end = ({ active, over }: DragEndEvent) => {
    if (over && is_card_id(active.id) && is_card_id(over.id)) move_agent(active.id, over.id);
  };

  return (
    <DndContext sensors={sensors} collisionDetection={card_collision_detection} onDragEnd={on_drag_end}>
      <SortableContext items={[...order]} strategy={rectSortingStrategy}>
        <div className="agent-list workspace-card-grid">
          {order.map((id) => (
            <SortableAgentCard key={id} id={id} reduced_motion={reduced_motion} on_menu={on_menu} on_move={move_by_keyboard}>
              {render_card(AgentCardTable.find((entry) => entry.id === id)!)}
            </SortableAgentCard>
          ))}
        </div>
      </SortableContext>
    </DndContext>
  );
}
