// Reading a rejected call: its error code, and the text the page shows for it.
import { text } from '../i18n/language';

// The native codes that the page shows in its own words; every other code shows
// the message that comes with it.
export const error_text_keys: Readonly<Record<string, string>> = {
  unsafe_path: 'errors.unsafePath',
  unsafe_backup: 'errors.unsafeBackup',
  cli_unavailable: 'errors.cliUnavailable',
  agent_running: 'errors.agentRunning',
  process_check_failed: 'errors.processCheckFailed',
  operation_busy: 'errors.operationBusy',
  lock_failed: 'errors.lockFailed',
  codex_provider_conflict: 'errors.codexProviderConflict',
  codex_login_required: 'errors.codexLoginRequired',
};

type Parsed = { ok: true; value: unknown } | { ok: false };

function parse_json(value: string): Parsed {
  try {
    return { ok: true, value: JSON.parse(value) };
  } catch {
    return { ok: false };
  }
}

function member(value: unknown, name: string): unknown {
  return typeof value === 'object' && value !== null && !Array.isArray(value)
    ? (value as Record<string, unknown>)[name]
    : undefined;
}

function code_of_text(value: string): string {
  const parsed = parse_json(value);
  if (parsed.ok) {
    const code = member(parsed.value, 'code');
    return code === undefined || code === null ? '' : String(code);
  }
  const colon = value.indexOf(':');
  return colon < 0 ? value : value.slice(0, colon);
}

export function error_code(rejection: unknown): string {
  if (typeof rejection === 'string') return code_of_text(rejection);
  if (rejection instanceof Error) return code_of_text(rejection.message);
  return '';
}

function message_of_text(value: string): string {
  const parsed = parse_json(value);
  if (!parsed.ok || typeof parsed.value !== 'object' || parsed.value === null || Array.isArray(parsed.value)) {
    return value;
  }
  for (const name of ['message', 'codeMsg']) {
    const found = member(parsed.value, name);
    if (found !== undefined && found !== null) return String(found);
  }
  return value;
}

export function error_message(rejection: unknown): string {
  const code = error_code(rejection);
  if (Object.hasOwn(error_text_keys, code)) return text(error_text_keys[code]);
  if (typeof rejection === 'string') return message_of_text(rejection);
  if (rejection instanceof Error) return rejection.message;
  return text('errors.unknown');
}
