// When the restore screen tries again after a failure, and what a failure means.
import { error_code } from '../../bridge/error_text';

export const PANEL_DELAY_MS = 1_500;
export const RETRY_DELAYS_MS = [1_000, 3_000, 10_000, 30_000] as const;

// The wait after the n-th failure (counting from 1); every failure after the
// fourth waits as long as the fourth.
export function retry_delay(failure: number): number {
  const index = Math.min(Math.max(failure, 1), RETRY_DELAYS_MS.length) - 1;
  return RETRY_DELAYS_MS[index];
}

export type LoginReason = 'access' | 'corrupt';

export type RestoreFailure =
  | { finish: true; reason: LoginReason }
  | { finish: false; keychain_locked: boolean };

// A store that cannot be reached or read ends the restore at once; every other
// failure is tried again on the schedule.
export function read_restore_failure(rejection: unknown): RestoreFailure {
  const code = error_code(rejection);
  if (code === 'session_store_access') return { finish: true, reason: 'access' };
  if (code === 'session_store_corrupt') return { finish: true, reason: 'corrupt' };
  return { finish: false, keychain_locked: code === 'session_store_locked' };
}
