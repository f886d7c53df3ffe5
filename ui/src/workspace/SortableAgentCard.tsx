// One card in the sortable grid: dragged by the pointer, moved by Alt with the
// arrows, and its menu opened by the context-menu key, Shift+F10 or a right click.
import { useSortable } from '@dnd-kit/sortable';
import { CSS } from '@dnd-kit/utilities';
import type { KeyboardEvent, MouseEvent, ReactNode } from 'react';

import type { CardAgentId } from './agent_cards';

export interface SortableAgentCardProps {
  id: CardAgentId;
  reduced_motion: boolean;
  on_menu: (id: CardAgentId, position: { left: number; top: number }) => void;
  on_move: (id: CardAgentId, step: -1 | 1) => void;
  children: ReactNode;
}

const moves: Record<string, -1 | 1> = { ArrowLeft: -1, ArrowUp: -1, ArrowRight: 1, ArrowDown: 1 };

export function SortableAgentCard({ id, reduced_motion, on_menu, on_move, children }: SortableAgentCardProps) {
  const { attributes, listeners, setNodeRef, transform, transition, isDragging } = useSortable({
    id,
    transition: reduced_motion ? null : { duration: 200, easing: 'ease-out' },
  });

  const on_key_down = (event: KeyboardEvent<HTMLElement>) => {
    if (event.target !== event.currentTarget) return; // keys count only on the card itself
    if (event.key === 'ContextMenu' || (event.shiftKey && event.key === 'F10')) {
      event.preventDefault();
      const rect = event.currentTarget.getBoundingClientRect();
      on_menu(id, { left: rect.left + rect.width / 2, top: rect.top + rect.height / 2 });
    } else if (event.altKey && moves[event.key] !== undefined) {
      event.preventDefault();
      on_move(id, moves[event.key]);
    }
  };

  const on_context_menu = (event: MouseEvent<HTMLElement>) => {
    event.preventDefault();
    on_menu(id, { left: event.clientX, top: event.clientY });
  };

  return (
    <article
      ref={setNodeRef}
      className={isDragging ? 'agent-row workspace-card is-dragging' : 'agent-row workspace-card'}
      style={{ transform: CSS.Translate.toString(transform), transition: reduced_motion ? undefined : transition }}
      {...attributes}
      {...listeners}
      tabIndex={0}
      data-agent-id={id}
      aria-labelledby={`agent-name-${id}`}
      aria-haspopup="menu"
      aria-keyshortcuts="Shift+F10 Alt+ArrowLeft Alt+ArrowRight Alt+ArrowUp Alt+ArrowDown"
      onKeyDown={on_key_down}
      onContextMenu={on_context_menu}
    >
      {children}
    </article>
  );
}
