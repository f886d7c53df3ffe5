// The working screen while signed in: the balance strip, the six agent cards in the
// user's order, and the footer. All local work goes through local_call, gateway work
// through GatewayApi, and every outcome is told by a toast.
import { DndContext, useSensor, useSensors, type DragEndEvent } from '@dnd-kit/core';
import { SortableContext, rectSortingStrategy } from '@dnd-kit/sortable';
import { useMediaQuery } from '@mui/material';
import { useCallback, useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';

import type {
  AgentStatus,
  BalanceAnswer,
  DiagnosisAnswer,
  DisconnectAnswer,
  DownloadAnswer,
  LaunchAnswer,
  RestoreConflict,
  SessionUser,
} from '../bridge/commands';
import { error_code, error_message } from '../bridge/error_text';
import { GatewayApi } from '../bridge/gateway_api';
import { local_call } from '../bridge/invoke';
import { ConnectionDialog } from '../connection/ConnectionDialog';
import { use_feedback } from '../feedback/FeedbackToastProvider';
import { is_terminal_agent } from '../models/model_classification';
import { AgentCardTable, is_card_id, type CardAgentId } from './agent_cards';
import { AgentCardMenu, type MenuTarget } from './AgentCardMenu';
import { AgentCardBody, type AgentCardActions, type ConnectionAction } from './AgentCardView';
import { CardPointerSensor, card_collision_detection } from './card_drag';
import { DiagnosisDialog, type Diagnosis } from './DiagnosisDialog';
import { DisconnectRestoreDialog } from './DisconnectRestoreDialog';
import { disconnect_failure_message, disconnect_outcome } from './disconnect_outcome';
import { RecoveryGuideDialog } from './RecoveryGuideDialog';
import { SortableAgentCard } from './SortableAgentCard';
import { use_agent_layout } from './use_agent_layout';
import { WorkspaceFooter } from './WorkspaceFooter';
import { create_refresher, type Detections } from './refresh_runs';
import { cli_failed } from './version_display';
import { WalletStrip } from './WalletStrip';

export interface ConnectionTarget {
  id: CardAgentId;
  name: string;
  action: ConnectionAction;
}

export interface DisconnectTarget {
  backupId: string;
  agentId: CardAgentId;
  home: string;
  conflict?: RestoreConflict['conflict'];
  partiallyRestored?: boolean;
}

export interface AgentWorkspaceProps {
  user: SessionUser;
  onRecharge: () => void;
}

export function AgentWorkspace({ onRecharge }: AgentWorkspaceProps) {
  const { t } = useTranslation();
  const show_toast = use_feedback();
  const [detections, set_detections] = useState<Detections>({});
  const [latest, set_latest] = useState<Partial<Record<CardAgentId, string>>>({});
  const [balance, set_balance] = useState<BalanceAnswer | null>(null);
  const { layout, move_agent } = use_agent_layout();
  const reduced_motion = useMediaQuery('(prefers-reduced-motion: reduce)');
  const sensors = useSensors(useSensor(CardPointerSensor, { activationConstraint: { distance: 6 } }));
  const [busy, set_busy_shown] = useState(true);
  const [nudge, set_nudge] = useState({ id: '', count: 0 });
  const [connection_target, set_connection_target] = useState<ConnectionTarget | null>(null);
  const [disconnect_target, set_disconnect_target] = useState<DisconnectTarget | null>(null);
  const disconnect_ref = useRef<DisconnectTarget | null>(null);
  disconnect_ref.current = disconnect_target;
  const [recovery_target, set_recovery_target] = useState<AgentStatus | null>(null);
  const [menu_target, set_menu_target] = useState<MenuTarget | null>(null);
  const [diagnosis, set_diagnosis] = useState<Diagnosis | null>(null);
  const diagnosis_generation = useRef(0);

  // Synchronous guards: the displayed state lags one render behind a click.
  const busy_ref = useRef(true);
  const detections_ref = useRef<Detections>({});
  const downloading = useRef(new Set<CardAgentId>());
  const alive = useRef(true);

  const set_busy = useCallback((value: boolean) => {
    busy_ref.current = value;
    if (alive.current) set_busy_shown(value);
  }, []);

  const put_detections = useCallback((next: Detections) => {
    detections_ref.current = next;
    if (alive.current) set_detections(next);
  }, []);

  // One refresher per showing of the workspace; its answers are ignored once the
  // workspace is gone.
  const refresher = useRef<ReturnType<typeof create_refresher> | null>(null);
  useEffect(() => {
    alive.current = true;
    const runs = create_refresher(
      {
        detect: (id) => local_call<AgentStatus>('detect', { agentId: id }),
        latest_version: (id, target) => local_call<string | null>('agent_latest_version', { agentId: id, versionTarget: target }),
        balance: () => GatewayApi.balance(),
      },
      {
        busy: set_busy,
        detections: (found) => {
          put_detections(found);
          set_latest({});
        },
        latest: (id, version) => set_latest((known) => ({ ...known, [id]: version })),
        balance: set_balance,
        balance_failed: (failure) => show_toast(error_message(failure), 'error'),
      },
    );
    refresher.current = runs;
    void runs.refresh_agents(true);
    return () => {
      alive.current = false;
      runs.end();
    };
  }, [put_detections, set_busy, show_toast]);

  const refresh_agents = (with_balance = true): Promise<Detections> =>
    refresher.current?.refresh_agents(with_balance) ?? Promise.resolve({});

  const request_connection = async (id: CardAgentId, action: ConnectionAction = 'connect') => {
    if (busy_ref.current) return;
    set_busy(true);
    let fresh: AgentStatus | null = null;
    try {
      fresh = await local_call<AgentStatus>('detect', { agentId: id });
      put_detections({ ...detections_ref.current, [id]: fresh });
      if (fresh.available !== true) {
        set_nudge((last) => ({ id, count: last.count + 1 }));
        show_toast(cli_failed(fresh) ? t('errors.cliUnavailable') : t('installAgentFirst', { agent: t(id) }), 'info');
        fresh = null;
      }
    } catch (failure) {
      show_toast(error_message(failure), 'error');
    } finally {
      set_busy(false);
    }
    if (fresh && alive.current) set_connection_target({ id, name: t(id), action });
  };

  const open_disconnect = (id: CardAgentId) => {
    set_menu_target(null);
    const d = detections_ref.current[id];
    if (d && typeof d.restoreBackupId === 'string' && d.restoreBackupId !== '') {
      set_disconnect_target({ backupId: d.restoreBackupId, agentId: id, home: d.home });
    }
  };

  // Neither reads nor sets the workspace's busy state, but one download of an agent
  // at a time: a double click must not open its page twice.
  const download = async (id: CardAgentId) => {
    if (downloading.current.has(id)) return;
    downloading.current.add(id);
    try {
      await local_call<DownloadAnswer>('agent_download', { agentId: id });
      show_toast(t('downloadOpened'), 'success');
    } catch (failure) {
      show_toast(error_message(failure), 'error');
    } finally {
      downloading.current.delete(id);
    }
  };

  const launch = async (id: CardAgentId) => {
    set_menu_target(null);
    if (busy_ref.current) return;
    set_busy(true);
    try {
      await local_call<LaunchAnswer>('agent_launch', { agentId: id });
      show_toast(is_terminal_agent(id) ? t('terminalOpened') : t('agentOpened'), 'success');
    } catch (failure) {
      show_toast(error_message(failure), 'error');
    } finally {
      set_busy(false);
    }
  };

  const close_disconnect = () => {
    const target = disconnect_ref.current;
    if (target?.partiallyRestored) show_toast(t('newerBackupsRestored'), 'info');
    if (target?.conflict) void refresh_agents(false);
    set_disconnect_target(null);
  };

  const confirm_disconnect = async () => {
    const target = disconnect_ref.current;
    if (!target || busy_ref.current) return;
    set_busy(true);
    const payload: Record<string, unknown> = {
      backupId: target.backupId,
      agentId: target.agentId,
      home: target.home,
      reviewConflicts: true,
    };
    if (target.conflict) payload.conflictToken = target.conflict.token;
    try {
      const answer = await local_call<DisconnectAnswer>('agent_disconnect', payload);
      if (answer.restored !== true) {
        const { conflict } = answer as RestoreConflict;
        const next: DisconnectTarget = {
          agentId: target.agentId,
          home: target.home,
          backupId: conflict.backupId,
          conflict,
          partiallyRestored: target.partiallyRestored === true || target.backupId !== conflict.backupId,
        };
        disconnect_ref.current = next;
        set_disconnect_target(next);
      } else {
        disconnect_ref.current = null;
        set_disconnect_target(null);
        const found = await refresh_agents(false);
        const outcome = disconnect_outcome(found[target.agentId]);
        show_toast(t(outcome.key), outcome.severity);
      }
    } catch (failure) {
      disconnect_ref.current = null;
      set_disconnect_target(null);
      await refresh_agents(false);
      const message = disconnect_failure_message(failure, t);
      show_toast(message.text, message.severity);
    } finally {
      set_busy(false);
    }
  };

  const diagnose = async (id: CardAgentId) => {
    diagnosis_generation.current += 1;
    const g = diagnosis_generation.current;
    set_menu_target(null);
    set_diagnosis({ id });
    try {
      const answer = await local_call<DiagnosisAnswer>('agent_diagnose', { agentId: id });
      if (diagnosis_generation.current === g && alive.current) set_diagnosis({ id, checks: answer.checks ?? [] });
    } catch (failure) {
      if (diagnosis_generation.current === g && alive.current) set_diagnosis({ id, error: error_code(failure) });
    }
  };

  // A late answer of a closed or replaced diagnosis is dropped.
  const close_diagnosis = () => {
    diagnosis_generation.current += 1;
    set_diagnosis(null);
  };

  // The menu opens only while the workspace is not busy.
  const open_menu = (target: MenuTarget) => {
    if (busy_ref.current) return false;
    set_menu_target(target);
    return true;
  };

  const move_by_keyboard = (id: CardAgentId, step: -1 | 1) => {
    const neighbour = layout.order[layout.order.indexOf(id) + step];
    if (neighbour === undefined) return;
    move_agent(id, neighbour);
    requestAnimationFrame(() => document.querySelector<HTMLElement>(`[data-agent-id="${id}"]`)?.focus());
  };

  const on_drag_end = ({ active, over }: DragEndEvent) => {
    if (over && is_card_id(active.id) && is_card_id(over.id)) move_agent(active.id, over.id);
  };

  const actions: AgentCardActions = {
    request_connection: (id, action) => void request_connection(id, action),
    open_disconnect,
    open_recovery_guide: set_recovery_target,
    download: (id) => void download(id),
  };

  return (
    <>
      <WalletStrip balance={balance} busy={busy} on_refresh={() => void refresh_agents(true)} on_recharge={onRecharge} />
      <DndContext sensors={sensors} collisionDetection={card_collision_detection} onDragEnd={on_drag_end}>
        <SortableContext items={layout.order} strategy={rectSortingStrategy}>
          <div className="agent-list workspace-card-grid">
            {layout.order.map((id) => {
              const card = AgentCardTable.find((entry) => entry.id === id)!;
              return (
                <SortableAgentCard
                  key={id}
                  id={id}
                  reduced_motion={reduced_motion}
                  on_menu={(target_id, position) => void open_menu({ id: target_id, position })}
                  on_move={move_by_keyboard}
                >
                  <AgentCardBody
                    card={card}
                    detection={detections[id]}
                    latest={latest[id]}
                    busy={busy}
                    nudge={nudge}
                    actions={actions}
                  />
                </SortableAgentCard>
              );
            })}
          </div>
        </SortableContext>
      </DndContext>
      <WorkspaceFooter />
      <AgentCardMenu
        target={menu_target}
        detection={menu_target ? detections[menu_target.id] : undefined}
        on_close={() => set_menu_target(null)}
        on_retarget={open_menu}
        on_launch={(id) => void launch(id)}
        on_reconnect={(id) => void request_connection(id, 'connect')}
        on_disconnect={open_disconnect}
        on_diagnose={(id) => void diagnose(id)}
      />
      <DiagnosisDialog diagnosis={diagnosis} on_close={close_diagnosis} />
      {disconnect_target && (
        <DisconnectRestoreDialog
          // A new review starts in its first state, with the focus on Cancel.
          key={disconnect_target.conflict?.token ?? 'confirm'}
          conflict={disconnect_target.conflict}
          restoreOnly={detections[disconnect_target.agentId]?.connected !== true}
          agentId={disconnect_target.agentId}
          busy={busy}
          onClose={close_disconnect}
          onConfirm={() => void confirm_disconnect()}
        />
      )}
      <RecoveryGuideDialog target={recovery_target} on_close={() => set_recovery_target(null)} />
      <ConnectionDialog
        agent={connection_target}
        detection={connection_target ? detections[connection_target.id] : undefined}
        onClose={() => set_connection_target(null)}
        onComplete={() => {
          set_connection_target(null);
          void refresh_agents(false);
        }}
      />
    </>
  );
}
