// The screen shown while the saved sign-in is being restored: the first attempt at
// once, the panel after 1.5 s, retries on a growing schedule, an attempt at once
// whenever the window comes back, and an escape to the sign-in screen.
import { Button, CircularProgress } from '@mui/material';
import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';

import type { SessionUser } from '../../bridge/commands';
import { session_restore_call } from '../../bridge/invoke';
import { PANEL_DELAY_MS, read_restore_failure, retry_delay, type LoginReason } from './restore_schedule';

export interface SessionRestoreScreenProps {
  onFinish: (user: SessionUser | null, reason?: LoginReason) => void;
}

export function SessionRestoreScreen({ onFinish }: SessionRestoreScreenProps) {
  const { t } = useTranslation();
  const [panel_shown, set_panel_shown] = useState(false);
  const [keychain_locked, set_keychain_locked] = useState(false);
  const finish_ref = useRef(onFinish);
  finish_ref.current = onFinish;
  const escape_ref = useRef<() => void>(() => {});

  useEffect(() => {
    // Private to this showing of the screen.
    let failures = 0;
    let retry: ReturnType<typeof setTimeout> | undefined;
    let running = false;
    let finished = false;
    let escaped = false;
    let gone = false;

    const finish = (user: SessionUser | null, reason?: LoginReason) => {
      if (finished) return;
      finished = true;
      if (retry !== undefined) clearTimeout(retry);
      finish_ref.current(user, reason);
    };

    const attempt = () => {
      if (finished || running || escaped || gone || document.visibilityState === 'hidden') return;
      running = true;
      if (retry !== undefined) clearTimeout(retry);
      retry = undefined;
      session_restore_call().then(
        (user) => {
          running = false;
          if (finished || escaped || gone) return;
          finish(user ?? null);
        },
        (rejection: unknown) => {
          running = false;
          if (finished || escaped || gone) return;
          const failure = read_restore_failure(rejection);
          if (failure.finish) {
            finish(null, failure.reason);
            return;
          }
          set_keychain_locked(failure.keychain_locked);
          failures += 1;
          // A timer that fires while the window is hidden does nothing; the next
          // focus, online or visibility event tries again.
          retry = setTimeout(() => {
            retry = undefined;
            attempt();
          }, retry_delay(failures));
        },
      );
    };

    escape_ref.current = () => {
      escaped = true;
      finish(null);
    };

    const panel = setTimeout(() => set_panel_shown(true), PANEL_DELAY_MS);
    window.addEventListener('focus', attempt);
    window.addEventListener('online', attempt);
    document.addEventListener('visibilitychange', attempt);
    attempt();
    return () => {
      gone = true;
      clearTimeout(panel);
      if (retry !== undefined) clearTimeout(retry);
      window.removeEventListener('focus', attempt);
      window.removeEventListener('online', attempt);
      document.removeEventListener('visibilitychange', attempt);
    };
  }, []);

  return (
    <main className="auth-loading aurora-background" aria-label={t('loading')}>
      {panel_shown ? (
        <section className="session-recovery">
          <img className="session-wordmark" src="/assets/tavro-logo-dark.png" alt="Tavro" />
          <div className="session-status" role="status">
            <CircularProgress size={16} aria-hidden="true" />
            <span>{keychain_locked ? t('sessionKeychainLocked') : t('sessionRecovering')}</span>
          </div>
          <Button variant="contained" onClick={() => escape_ref.current()}>
            {t('login')}
          </Button>
        </section>
      ) : (
        <img className="session-loading-icon" src="/assets/tavro-icon.png" alt="" />
      )}
    </main>
  );
}
