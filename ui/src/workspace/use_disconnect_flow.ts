// Disconnecting an agent from its card: the request, the review of a conflict with
// its token, and one message after the workspace has been refreshed.
import { useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';

import type { AgentStatus, DisconnectAnswer, RestoreConflict } from '../bridge/commands';
import { local_call } from '../bridge/invoke';
import type { ShowToast } from '../feedback/FeedbackToastProvider';
import type { CardAgentId } from './agent_cards';
import { disconnect_failure_message, disconnect_outcome } from './disconnect_outcome';
import type { Detections } from './refresh_runs';
import type { WorkspaceBusy } from './workspace_busy';

export interface DisconnectTarget {
  backupId: string;
  agentId: CardAgentId;
  home: string;
  conflict?: RestoreConflict['conflict'];
  partiallyRestored?: boolean;
}

export function use_disconnect_flow(
  busy: WorkspaceBusy,
  refresh_agents: (with_balance: boolean) => Promise<Detections>,
  show_toast: ShowToast,
) {
  const { t } = useTranslation();
  const [target, set_target_shown] = useState<DisconnectTarget | null>(null);
  const target_ref = useRef<DisconnectTarget | null>(null);
  const set_target = (next: DisconnectTarget | null) => {
    target_ref.current = next;
    set_target_shown(next);
  };

  const open = (id: CardAgentId, d: AgentStatus | undefined) => {
    if (d && typeof d.restoreBackupId === 'string' && d.restoreBackupId !== '') {
      set_target({ backupId: d.restoreBackupId, agentId: id, home: d.home });
    }
  };

  const close = () => {
    const held = target_ref.current;
    if (held?.partiallyRestored) show_toast(t('newerBackupsRestored'), 'info');
    if (held?.conflict) void refresh_agents(false);
    set_target(null);
  };

  const confirm = async () => {
    const held = target_ref.current;
    if (!held || busy.current()) return;
    busy.set(true);
    const payload: Record<string, unknown> = {
      backupId: held.backupId,
      agentId: held.agentId,
      home: held.home,
      reviewConflicts: true,
    };
    if (held.conflict) payload.conflictToken = held.conflict.token;
    try {
      const answer = await local_call<DisconnectAnswer>('agent_disconnect', payload);
      if (answer.restored !== true) {
        const { conflict } = answer as RestoreConflict;
        set_target({
          agentId: held.agentId,
          home: held.home,
          backupId: conflict.backupId,
          conflict,
          partiallyRestored: held.partiallyRestored === true || held.backupId !== conflict.backupId,
        });
      } else {
        set_target(null);
        const found = await refresh_agents(false);
        const outcome = disconnect_outcome(found[held.agentId]);
        show_toast(t(outcome.key), outcome.severity);
      }
    } catch (failure) {
      set_target(null);
      await refresh_agents(false);
      const message = disconnect_failure_message(failure, t);
      show_toast(message.text, message.severity);
    } finally {
      busy.set(false);
    }
  };

  return { target, open, close, confirm };
}
