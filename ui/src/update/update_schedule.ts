// When the page asks the shell for a newer release: at once, then on every tick and
// whenever the window comes back, never before the time the last answer set: six
// hours after a success, and after failures a wait that doubles from a minute to
// six hours.
export const CHECK_TICK_MS = 60_000;
export const LONG_INTERVAL_MS = 21_600_000;
export const FIRST_RETRY_MS = 60_000;

export interface CheckSchedule {
  checking: boolean;
  next_check_at: number;
  retry_delay: number;
}

export const new_schedule = (): CheckSchedule => ({ checking: false, next_check_at: 0, retry_delay: FIRST_RETRY_MS });

export function after_success(schedule: CheckSchedule, now: number): void {
  schedule.next_check_at = now + LONG_INTERVAL_MS;
  schedule.retry_delay = FIRST_RETRY_MS;
}

export function after_failure(schedule: CheckSchedule, now: number): void {
  schedule.next_check_at = now + schedule.retry_delay;
  schedule.retry_delay = Math.min(2 * schedule.retry_delay, LONG_INTERVAL_MS);
}

// The download's share as a whole percent, when the download announced a length.
export function download_percent(received: number, total: number | null): number | null {
  if (typeof total !== 'number' || total === 0) return null;
  return Math.min(100, Math.floor((received * 100) / total));
}

// The text shown for a failed action: a rejection that names one of the page's
// update texts shows it, every other one the network text.
export function update_error_key(rejection: unknown, has_text: (key: string) => boolean): string {
  const text = rejection instanceof Error ? rejection.message : String(rejection);
  return text.startsWith('update') && has_text(text) ? text : 'updateNetwork';
}
