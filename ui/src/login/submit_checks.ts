// The checks of the sign-in screen's Submit, in their order, before any call.
import { is_complete_code } from './code_input';

export interface SubmitState {
  challenge_held: boolean;
  challenge_end: number;
  code_end: number;
  code_sent: boolean;
  email: string;
  password: string;
  code: string;
}

export type SubmitCheck =
  | { kind: 'expired_challenge' } // back to the credentials stage with challengeExpired
  | { kind: 'message'; key: 'codeExpired' | 'emailInvalid' | 'passwordRequired' | 'codeInvalid' | 'sendCodeFirst' }
  | { kind: 'login'; email: string; password: string }
  | { kind: 'verify'; code: string };

export function check_submit(state: SubmitState, now: number): SubmitCheck {
  if (state.challenge_held) {
    if (now >= state.challenge_end) return { kind: 'expired_challenge' };
    if (state.code_sent && now >= state.code_end) return { kind: 'message', key: 'codeExpired' };
    if (!is_complete_code(state.code)) return { kind: 'message', key: 'codeInvalid' };
    if (!state.code_sent) return { kind: 'message', key: 'sendCodeFirst' };
    return { kind: 'verify', code: state.code };
  }
  const email = state.email.trim();
  if (!/^\S+@\S+\.\S+$/.test(email)) return { kind: 'message', key: 'emailInvalid' };
  // A password of blanks passes: the gateway's own check answers it. It is sent
  // exactly as typed.
  if (state.password === '') return { kind: 'message', key: 'passwordRequired' };
  return { kind: 'login', email, password: state.password };
}
