// While signed in inside the shell, the saved sign-in is checked again every five
// minutes and whenever the window comes back: null ends the sign-in everywhere, a
// user refreshes the held one, a failure changes nothing.
import { useEffect, useRef } from 'react';

import type { SessionUser } from '../../bridge/commands';
import { SESSION_EXPIRED_EVENT, session_restore_call } from '../../bridge/invoke';
import { in_desktop_shell } from '../../bridge/native_bridge';

export const RECHECK_INTERVAL_MS = 300_000;

export interface RecheckHooks {
  signing_out: { current: boolean };
  current_user_id: () => string | null;
  on_user: (user: SessionUser) => void;
}

export function use_session_recheck(user_id: string | null, hooks: RecheckHooks) {
  const hooks_ref = useRef(hooks);
  hooks_ref.current = hooks;

  useEffect(() => {
    if (!user_id || !in_desktop_shell) return undefined;
    let running = false;
    let stopped = false;
    const check = () => {
      const { signing_out } = hooks_ref.current;
      if (stopped || running || signing_out.current || document.visibilityState === 'hidden') return;
      running = true;
      session_restore_call().then(
        (answer) => {
          running = false;
          const { signing_out: out, current_user_id, on_user } = hooks_ref.current;
          if (stopped || out.current) return;
          if (answer === null || answer === undefined) {
            window.dispatchEvent(new Event(SESSION_EXPIRED_EVENT));
            return;
          }
          if (current_user_id() === user_id) on_user(answer);
        },
        () => {
          running = false; // silent: the next trigger checks again
        },
      );
    };
    const interval = setInterval(check, RECHECK_INTERVAL_MS);
    window.addEventListener('focus', check);
    window.addEventListener('online', check);
    document.addEventListener('visibilitychange', check);
    return () => {
      stopped = true;
      clearInterval(interval);
      window.removeEventListener('focus', check);
      window.removeEventListener('online', check);
      document.removeEventListener('visibilitychange', check);
    };
  }, [user_id]);
}
