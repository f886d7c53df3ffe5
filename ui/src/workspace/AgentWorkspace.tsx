// The working screen while signed in: the balance strip, the six agent cards in the
// user's order, and the footer. All local work goes through local_call, gateway work
// through GatewayApi, and every outcome is told by a toast.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';

import type { AgentStatus, BalanceAnswer, DownloadAnswer, LaunchAnswer, SessionUser } from '../bridge/commands';
import { error_message } from '../bridge/error_text';
import { GatewayApi } from '../bridge/gateway_api';
import { local_call } from '../bridge/invoke';
import { ConnectionDialog } from '../connection/ConnectionDialog';
import { use_feedback } from '../feedback/FeedbackToastProvider';
import { is_terminal_agent } from '../models/model_classification';
import type { CardAgentId } from './agent_cards';
import { AgentCardGrid } from './AgentCardGrid';
import { AgentCardMenu, type MenuTarget } from './AgentCardMenu';
import { AgentCardBody, type AgentCardActions, type ConnectionAction } from './AgentCardView';
import { DiagnosisDialog } from './DiagnosisDialog';
import { DisconnectRestoreDialog } from './DisconnectRestoreDialog';
import { RecoveryGuideDialog } from './RecoveryGuideDialog';
import { create_refresher, type Detections } from './refresh_runs';
import { use_agent_layout } from './use_agent_layout';
import { use_diagnosis } from './use_diagnosis';
import { use_disconnect_flow } from './use_disconnect_flow';
import { cli_failed } from './version_display';
import { WalletStrip } from './WalletStrip';
import type { WorkspaceBusy } from './workspace_busy';
import { WorkspaceFooter } from './WorkspaceFooter';

export interface ConnectionTarget {
  id: CardAgentId;
  name: string;
  action: ConnectionAction;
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
  const [busy_shown, set_busy_shown] = useState(true);
  const [nudge, set_nudge] = useState({ id: '', count: 0 });
  const [connection_target, set_connection_target] = useState<ConnectionTarget | null>(null);
  const [recovery_target, set_recovery_target] = useState<AgentStatus | null>(null);
  const [menu_target, set_menu_target] = useState<MenuTarget | null>(null);

  // Synchronous guards: the displayed state lags one render behind a click.
  const busy_ref = useRef(true);
  const detections_ref = useRef<Detections>({});
  const downloading = useRef(new Set<CardAgentId>());
  const alive = useRef(true);

  const busy: WorkspaceBusy = useMemo(
    () => ({
      current: () => busy_ref.current,
      set: (value) => {
        busy_ref.current = value;
        if (alive.current) set_busy_shown(value);
      },
    }),
    [],
  );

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
        busy: busy.set,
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
  }, [busy, put_detections, show_toast]);

  const refresh_agents = (with_balance = true): Promise<Detections> =>
    refresher.current?.refresh_agents(with_balance) ?? Promise.resolve({});

  const disconnect = use_disconnect_flow(busy, refresh_agents, show_toast);
  const diagnosis = use_diagnosis(alive);

  const request_connection = async (id: CardAgentId, action: ConnectionAction = 'connect') => {
    if (busy.current()) return;
    busy.set(true);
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
      busy.set(false);
    }
    if (fresh && alive.current) set_connection_target({ id, name: t(id), action });
  };

  const open_disconnect = (id: CardAgentId) => {
    set_menu_target(null);
    disconnect.open(id, detections_ref.current[id]);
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
    if (busy.current()) return;
    busy.set(true);
    try {
      await local_call<LaunchAnswer>('agent_launch', { agentId: id });
      show_toast(is_terminal_agent(id) ? t('terminalOpened') : t('agentOpened'), 'success');
    } catch (failure) {
      show_toast(error_message(failure), 'error');
    } finally {
      busy.set(false);
    }
  };

  const diagnose = (id: CardAgentId) => {
    set_menu_target(null);
    void diagnosis.diagnose(id);
  };

  // The menu opens only while the workspace is not busy.
  const open_menu = (target: MenuTarget) => {
    if (busy.current()) return false;
    set_menu_target(target);
    return true;
  };

  const actions: AgentCardActions = {
    request_connection: (id, action) => void request_connection(id, action),
    open_disconnect,
    open_recovery_guide: set_recovery_target,
    download: (id) => void download(id),
  };

  return (
    <>
      <WalletStrip balance={balance} busy={busy_shown} on_refresh={() => void refresh_agents(true)} on_recharge={onRecharge} />
      <AgentCardGrid
        order={layout.order}
        move_agent={move_agent}
        on_menu={(id, position) => void open_menu({ id, position })}
        render_card={(card) => (
          <AgentCardBody
            card={card}
            detection={detections[card.id]}
            latest={latest[card.id]}
            busy={busy_shown}
            nudge={nudge}
            actions={actions}
          />
        )}
      />
      <WorkspaceFooter />
      <AgentCardMenu
        target={menu_target}
        detection={menu_target ? detections[menu_target.id] : undefined}
        on_close={() => set_menu_target(null)}
        on_retarget={open_menu}
        on_launch={(id) => void launch(id)}
        on_reconnect={(id) => void request_connection(id, 'connect')}
        on_disconnect={open_disconnect}
        on_diagnose={diagnose}
      />
      <DiagnosisDialog diagnosis={diagnosis.diagnosis} on_close={diagnosis.close} />
      {disconnect.target && (
        <DisconnectRestoreDialog
          // A new review starts in its first state, with the focus on Cancel.
          key={disconnect.target.conflict?.token ?? 'confirm'}
          conflict={disconnect.target.conflict}
          restoreOnly={detections[disconnect.target.agentId]?.connected !== true}
          agentId={disconnect.target.agentId}
          busy={busy_shown}
          onClose={disconnect.close}
          onConfirm={() => void disconnect.confirm()}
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
