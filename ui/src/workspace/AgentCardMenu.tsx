// The card menu: launch, reconnect, disconnect and diagnose, each where it applies.
// A right click on the backdrop moves the menu to the card under the pointer.
import { Menu, MenuItem } from '@mui/material';
import type { MouseEvent } from 'react';
import { useTranslation } from 'react-i18next';

import type { AgentStatus } from '../bridge/commands';
import { is_model_import_agent, is_terminal_agent } from '../models/model_classification';
import { is_card_id, type CardAgentId } from './agent_cards';
import { is_managed_connection } from './card_state';

export interface MenuTarget {
  id: CardAgentId;
  position: { left: number; top: number };
}

export interface AgentCardMenuProps {
  target: MenuTarget | null;
  detection: AgentStatus | undefined;
  on_close: () => void;
  on_retarget: (target: MenuTarget) => boolean; // false when the menu may not open there
  on_launch: (id: CardAgentId) => void;
  on_reconnect: (id: CardAgentId) => void;
  on_disconnect: (id: CardAgentId) => void;
  on_diagnose: (id: CardAgentId) => void;
}

export function offers_disconnect(id: CardAgentId, d: AgentStatus | undefined): boolean {
  if (!d || typeof d.restoreBackupId !== 'string' || d.restoreBackupId === '') return false;
  return d.connected === true || (typeof d.incompatibleModel === 'string' && d.incompatibleModel !== '') || is_model_import_agent(id);
}

// The topmost card at a point of the window, beneath the menu's own layers.
function card_at(x: number, y: number): string | null {
  for (const element of document.elementsFromPoint(x, y)) {
    const card = element.closest('[data-agent-id]');
    if (card) return card.getAttribute('data-agent-id');
  }
  return null;
}

export function AgentCardMenu(props: AgentCardMenuProps) {
  const { t } = useTranslation();
  const { target, detection: d } = props;
  if (!target) return null;
  const id = target.id;
  const managed = is_managed_connection(d);

  const on_backdrop_context_menu = (event: MouseEvent) => {
    event.preventDefault();
    const found = card_at(event.clientX, event.clientY);
    const reopened =
      is_card_id(found) && props.on_retarget({ id: found, position: { left: event.clientX, top: event.clientY } });
    if (!reopened) props.on_close();
  };
  const on_menu_context_menu = (event: MouseEvent) => {
    event.preventDefault();
    event.stopPropagation();
    props.on_close();
  };
  const entry = (run: (id: CardAgentId) => void) => () => {
    props.on_close();
    run(id);
  };

  return (
    <Menu
      open
      onClose={props.on_close}
      anchorReference="anchorPosition"
      anchorPosition={target.position}
      slotProps={{
        backdrop: { invisible: true, onContextMenu: on_backdrop_context_menu },
        paper: { onContextMenu: on_menu_context_menu },
        list: { 'aria-label': t(id) },
      }}
    >
      {managed && (
        <MenuItem onClick={entry(props.on_launch)}>{is_terminal_agent(id) ? t('openTerminal') : t('openAgent')}</MenuItem>
      )}
      {managed && <MenuItem onClick={entry(props.on_reconnect)}>{t('reconnect')}</MenuItem>}
      {offers_disconnect(id, d) && (
        <MenuItem className="danger-menu-item" onClick={entry(props.on_disconnect)}>
          {t('disconnect')}
        </MenuItem>
      )}
      <MenuItem onClick={entry(props.on_diagnose)}>{t('diagnose')}</MenuItem>
    </Menu>
  );
}
