// The working screen while signed in: the balance strip, the six agent cards in the
// user's order, and the footer. All local work goes through local_call, gateway work
// through GatewayApi, and every outcome is told by a toast.
import { useCallback, useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';

import type { AgentStatus, BalanceAnswer, DownloadAnswer, LaunchAnswer, SessionUser } from '../bridge/commands';
import { error_message } from '../bridge/error_text';
import { GatewayApi } from '../bridge/gateway_api';
import { local_call } from '../bridge/invoke';
import { use_feedback } from '../feedback/FeedbackToastProvider';
import { is_terminal_agent } from '../models/model_classification';
import { AgentCardTable, type CardAgentId } from './agent_cards';
import { AgentCardBody, type AgentCardActions, type ConnectionAction } from './AgentCardView';
import { load_agent_layout, save_agent_layout, type AgentLayout } from './agent_order';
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
  const [layout] = useState<AgentLayout>(() => {
    const loaded = load_agent_layout();
    save_agent_layout(loaded); // the sanitised form is stored back at once
    return loaded;
  });
  const [busy, set_busy_shown] = useState(true);
  const [nudge, set_nudge] = useState({ id: '', count: 0 });
  const [, set_connection_target] = useState<ConnectionTarget | null>(null);
  const [, set_disconnect_target] = useState<DisconnectTarget | null>(null);
  const [, set_recovery_target] = useState<AgentStatus | null>(null);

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
  void launch;

  const actions: AgentCardActions = {
    request_connection: (id, action) => void request_connection(id, action),
    open_disconnect,
    open_recovery_guide: set_recovery_target,
    download: (id) => void download(id),
  };

  return (
    <>
      <WalletStrip balance={balance} busy={busy} on_refresh={() => void refresh_agents(true)} on_recharge={onRecharge} />
      <div className="agent-list workspace-card-grid">
        {layout.order.map((id) => {
          const card = AgentCardTable.find((entry) => entry.id === id)!;
          return (
            <article
              key={id}
              className="agent-row workspace-card"
              data-agent-id={id}
              aria-labelledby={`agent-name-${id}`}
              tabIndex={0}
            >
              <AgentCardBody
                card={card}
                detection={detections[id]}
                latest={latest[id]}
                busy={busy}
                nudge={nudge}
                actions={actions}
              />
            </article>
          );
        })}
      </div>
    </>
  );
}
