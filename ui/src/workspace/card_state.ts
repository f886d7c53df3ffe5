// What an agent card shows, derived from the agent's last detection.
import type { AgentStatus } from '../bridge/commands';
import { is_model_import_agent, model_family } from '../models/model_classification';
import type { CardAgentId } from './agent_cards';

export type StatusKey = 'agentIncompatibleModel' | 'connectionConfigured' | 'connectedConfig' | 'externalConfig' | 'notConnected';
export type MainAction = 'disconnect' | 'agentReselectModel' | 'connectRouter';

const non_empty = (value: unknown): value is string => typeof value === 'string' && value !== '';

// A connection the program made and can take back.
export function is_managed_connection(d: AgentStatus | null | undefined): boolean {
  return !!d && d.available === true && d.connected === true && non_empty(d.restoreBackupId);
}

type Translate = (key: string, values?: Record<string, unknown>) => string;

// The model a connected card names: Claude's own model names, else the series of
// the model when it belongs to one.
export function model_text(id: CardAgentId, d: AgentStatus, t: Translate): string {
  if (id === 'claude-desktop') return non_empty(d.configuredModelLabel) ? d.configuredModelLabel : (d.configuredModel ?? '');
  if (id === 'claude-cli') return d.configuredModel ?? '';
  const family = non_empty(d.configuredModel) ? model_family({ id: d.configuredModel }) : 'other';
  return family === 'other' ? (d.configuredModel ?? '') : t(`${family}Series`);
}

export interface CardState {
  managed: boolean;
  usable: boolean;
  importing: boolean;
  incompatible: boolean;
  status: null | { key: StatusKey; model: string | null; connected_look: boolean };
  recovery_guide: boolean;
  restore_action: boolean;
  model_action: null | 'configureModels' | 'switchModel';
  main: MainAction;
}

export function card_state(id: CardAgentId, d: AgentStatus | undefined, t: Translate): CardState {
  const managed = !!d && d.connected === true && non_empty(d.restoreBackupId);
  const usable = is_managed_connection(d);
  const importing = is_model_import_agent(id);
  const incompatible = !!d && non_empty(d.incompatibleModel);
  let status: CardState['status'] = null;
  if (d && d.available !== false) {
    const key: StatusKey = incompatible
      ? 'agentIncompatibleModel'
      : managed && importing
        ? 'connectionConfigured'
        : managed
          ? 'connectedConfig'
          : d.connected === true && !non_empty(d.restoreBackupId)
            ? 'externalConfig'
            : 'notConnected';
    const text = model_text(id, d, t);
    const shows_model = usable && text !== '' && !importing && !incompatible;
    status = { key, model: shows_model ? text : null, connected_look: usable && !incompatible };
  }
  return {
    managed,
    usable,
    importing,
    incompatible,
    status,
    recovery_guide: !!d && d.connected === true && !non_empty(d.restoreBackupId),
    restore_action: !!d && non_empty(d.restoreBackupId) && d.connected !== true,
    model_action: usable ? (importing ? 'configureModels' : 'switchModel') : null,
    main: managed ? 'disconnect' : incompatible ? 'agentReselectModel' : 'connectRouter',
  };
}
