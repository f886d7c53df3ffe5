// One agent card: heading, install line, status line and controls.
import { Button, Tooltip } from '@mui/material';
import { useTranslation } from 'react-i18next';

import type { AgentStatus } from '../bridge/commands';
import type { AgentCard } from './agent_cards';
import { card_state } from './card_state';
import { cli_failed, is_newer_version, version_label } from './version_display';

export type ConnectionAction = 'connect' | 'switchModel';

export interface AgentCardActions {
  request_connection: (id: AgentCard['id'], action: ConnectionAction) => void;
  open_disconnect: (id: AgentCard['id']) => void;
  open_recovery_guide: (detection: AgentStatus) => void;
  download: (id: AgentCard['id']) => void;
}

export interface AgentCardViewProps {
  card: AgentCard;
  detection: AgentStatus | undefined;
  latest: string | undefined;
  busy: boolean;
  nudge: { id: string; count: number };
  actions: AgentCardActions;
}

export function AgentCardBody({ card, detection: d, latest, busy, nudge, actions }: AgentCardViewProps) {
  const { t } = useTranslation();
  const name = t(card.id);
  const state = card_state(card.id, d, t);
  const install = version_label(d, busy, t);
  const status_text = state.status
    ? state.status.model !== null
      ? t('connectedModel', { model: state.status.model })
      : t(state.status.key)
    : null;
  const main_label = t(state.main === 'disconnect' ? 'disconnect' : state.main);
  const press_main = () => {
    if (state.main === 'disconnect') actions.open_disconnect(card.id);
    else actions.request_connection(card.id, state.main === 'agentReselectModel' ? 'switchModel' : 'connect');
  };

  return (
    <>
      <div className="card-heading">
        <div className={`agent-icon ${card.icon}`}>
          <img className="agent-brand-logo" src={`/assets/agents/${card.image}`} width={40} height={40} alt="" draggable={false} />
        </div>
        <h2 className="agent-name" id={`agent-name-${card.id}`}>
          {name}
        </h2>
      </div>
      <div className="agent-description card-description">
        <div className="card-install-line">
          <Tooltip describeChild title={install}>
            <span className="card-state">{install}</span>
          </Tooltip>
          {is_newer_version(d, latest) && (
            <Tooltip describeChild title={latest ?? ''}>
              <button type="button" className="card-status-action" onClick={() => actions.download(card.id)}>
                {t('latestAvailable')}
              </button>
            </Tooltip>
          )}
        </div>
        <div className="card-status-line">
          {status_text !== null && (
            <Tooltip describeChild title={status_text}>
              <span className={state.status?.connected_look ? 'card-state card-state-connected' : 'card-state'}>{status_text}</span>
            </Tooltip>
          )}
          {state.recovery_guide && d && (
            <button type="button" className="card-status-action" onClick={() => actions.open_recovery_guide(d)}>
              {t('recoveryGuide')}
            </button>
          )}
          {state.restore_action && (
            <button type="button" className="card-status-action" disabled={busy} onClick={() => actions.open_disconnect(card.id)}>
              {t('restore')}
            </button>
          )}
          {state.model_action && (
            <Tooltip describeChild title={state.importing ? '' : (d?.configuredModel ?? '')}>
              <span>
                <button
                  type="button"
                  className="card-status-action"
                  disabled={busy}
                  onClick={() => actions.request_connection(card.id, 'switchModel')}
                >
                  {t(state.model_action)}
                </button>
              </span>
            </Tooltip>
          )}
        </div>
      </div>
      <div className="agent-ops card-controls">
        {d && d.available === false && (
          <button
            // A new element for each nudge, so its shake plays again.
            key={nudge.id === card.id ? `nudge-${nudge.count}` : 'download'}
            type="button"
            className={nudge.id === card.id ? 'download-before-connect download-nudge' : 'download-before-connect'}
            aria-label={t('downloadAgent', { agent: name })}
            onClick={() => actions.download(card.id)}
          >
            {cli_failed(d) ? t('repairCli') : t('download')}
          </button>
        )}
        <div className="agent-connection-control">
          <Button
            variant="contained"
            size="small"
            className="agent-connection-button"
            data-connected={state.managed ? 'true' : 'false'}
            disabled={busy}
            onClick={press_main}
          >
            {main_label}
          </Button>
        </div>
      </div>
    </>
  );
}
