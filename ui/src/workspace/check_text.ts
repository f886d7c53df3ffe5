// The words of one diagnosis check, and of a diagnosis that failed as a whole.
import type { DiagnosticCheck } from '../bridge/commands';
import { error_code } from '../bridge/error_text';

type Translate = (key: string, values?: Record<string, unknown>) => string;

export const diagnosis_error_keys: Readonly<Record<string, string>> = {
  cli_unavailable: 'errors.cliUnavailable',
  invalid_config: 'diagnosticInvalidConfig',
  dsh_config_conflict: 'diagnosticConfigConflict',
  unsafe_path: 'diagnosticUnsafePath',
  read_failed: 'diagnosticReadFailed',
};

const check_keys: Readonly<Record<string, { ok?: string; fail: string }>> = {
  agent: { ok: 'diagnosticAgentOk', fail: 'diagnosticAgentFail' },
  config: { ok: 'diagnosticConfigOk', fail: 'diagnosticConfigFail' },
  tavro: { ok: 'diagnosticTavroOk', fail: 'diagnosticTavroFail' },
  environment: { fail: 'diagnosticEnvFail' },
};

export function check_text(check: DiagnosticCheck, t: Translate): string {
  const code = error_code(check.message);
  if (!check.ok && Object.hasOwn(diagnosis_error_keys, code)) return t(diagnosis_error_keys[code]);
  if (Object.hasOwn(check_keys, check.id)) {
    const key = check.ok ? check_keys[check.id].ok : check_keys[check.id].fail;
    if (key !== undefined) return t(key);
  }
  return check.message;
}

export function diagnosis_failure_text(code: string, t: Translate): string {
  return Object.hasOwn(diagnosis_error_keys, code) ? t(diagnosis_error_keys[code]) : t('diagnoseFailed');
}
