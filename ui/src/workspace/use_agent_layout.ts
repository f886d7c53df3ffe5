// The card order of one showing of the workspace: loaded once (and stored back in
// its sanitised form), and written to page storage on every move.
import { useCallback, useState } from 'react';

import type { CardAgentId } from './agent_cards';
import { load_agent_layout, moved_order, save_agent_layout, type AgentLayout } from './agent_order';

export function use_agent_layout() {
  const [layout, set_layout] = useState<AgentLayout>(() => {
    const loaded = load_agent_layout();
    save_agent_layout(loaded);
    return loaded;
  });

  const move_agent = useCallback((id: CardAgentId, target: CardAgentId) => {
    set_layout((current) => {
      const order = moved_order(current.order, id, target);
      if (order.every((member, i) => member === current.order[i])) return current;
      const next = { order };
      save_agent_layout(next);
      return next;
    });
  }, []);

  return { layout, move_agent };
}
