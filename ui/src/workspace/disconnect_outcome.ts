// The one message after a disconnect: chosen from the refreshed detection of the
// agent after a restore, or from the failure's code.
import type { AgentStatus } from '../bridge/commands';
import { error_code, error_message } from '../bridge/error_text';
import type { ToastSeverity } from '../feedback/FeedbackToastProvider';

type Translate = (key: string) => string;

export function disconnect_outcome(d: AgentStatus | undefined): { key: string; severity: ToastSeverity } {
  if (!d || (d.warnings?.length ?? 0) > 0) return { key: 'disconnectRefreshNeeded', severity: 'info' };
  const has_backup = typeof d.restoreBackupId === 'string' && d.restoreBackupId !== '';
  if (d.connected === true && !has_backup) return { key: 'externalConfigRestored', severity: 'success' };
  if (d.connected === true) return { key: 'restoreStillConnected', severity: 'info' };
  return { key: 'restoreComplete', severity: 'success' };
}

const failure_keys: Readonly<Record<string, string>> = {
  connection_changed: 'connectionChanged',
  restore_conflict: 'restoreConflict',
  agent_running: 'closeAgentToRestore',
  operation_busy: 'restoreBusy',
};

export function disconnect_failure_message(failure: unknown, t: Translate): { text: string; severity: ToastSeverity } {
  const code = error_code(failure);
  if (Object.hasOwn(failure_keys, code)) return { text: t(failure_keys[code]), severity: 'info' };
  return { text: error_message(failure), severity: 'error' };
}
