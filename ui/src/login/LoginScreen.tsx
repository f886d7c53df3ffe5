// Sign-in in two stages on one screen: the e-mail and password, then a six-digit
// code sent to the mailbox. One gateway call at a time.
import { Alert, CircularProgress, LinearProgress } from '@mui/material';
import { Eye, EyeOff, LockKeyhole, Mail } from 'lucide-react';
import { useEffect, useRef, useState, type FormEvent } from 'react';
import { useTranslation } from 'react-i18next';

import type { LoginChallenge, SessionUser, WebsiteDestination } from '../bridge/commands';
import { error_code, error_message } from '../bridge/error_text';
import { GatewayApi } from '../bridge/gateway_api';
import { open_site } from '../bridge/invoke';
import type { LoginReason } from '../app/session/restore_schedule';
import { AuthField } from './AuthField';
import { is_complete_code } from './code_input';
import { check_submit } from './submit_checks';
import { VerificationCodeInput } from './VerificationCodeInput';

export interface LoginScreenProps {
  onLoggedIn: (user: SessionUser) => void;
  loginReason?: LoginReason;
  onRetryRestore: () => void;
}

type Activity = 'password' | 'sending' | 'verifying' | null;

// The gateway's code for a login challenge that is no longer valid.
const CHALLENGE_INVALID = 'ACC_011';
const CLOCK_MS = 500;

export function LoginScreen({ onLoggedIn, loginReason, onRetryRestore }: LoginScreenProps) {
  const { t, i18n } = useTranslation();
  const [email, set_email] = useState('');
  const [password, set_password] = useState('');
  const [password_shown, set_password_shown] = useState(false);
  const [code, set_code] = useState('');
  const [challenge, set_challenge] = useState<LoginChallenge | null>(null);
  const [challenge_end, set_challenge_end] = useState(0);
  const [code_end, set_code_end] = useState(0);
  const [resend_at, set_resend_at] = useState(0);
  const [code_sent, set_code_sent] = useState(false);
  const [now, set_now] = useState(() => Date.now());
  const [busy, set_busy] = useState(false);
  const [activity, set_activity] = useState<Activity>(null);
  const [message, set_message] = useState('');
  // Refuses a second start before the display has caught up with the first.
  const in_call = useRef(false);

  useEffect(() => {
    if (!challenge) return undefined;
    const clock = setInterval(() => set_now(Date.now()), CLOCK_MS);
    return () => clearInterval(clock);
  }, [challenge]);

  const resend_wait = Math.max(0, Math.ceil((resend_at - now) / 1000));
  const minutes_left = Math.max(0, Math.ceil((code_end - now) / 60000));
  const language = i18n.resolvedLanguage ?? i18n.language;

  const reset_to_credentials = (text?: string) => {
    set_challenge(null);
    set_challenge_end(0);
    set_code_end(0);
    set_resend_at(0);
    set_code('');
    set_code_sent(false);
    if (text !== undefined) set_message(text);
  };

  const begin_call = () => {
    if (in_call.current) return false;
    in_call.current = true;
    set_busy(true);
    return true;
  };

  const end_call = () => {
    in_call.current = false;
    set_busy(false);
    set_activity(null);
  };

  const send_code = async (held: LoginChallenge, held_end: number) => {
    set_activity('sending');
    try {
      const answer = await GatewayApi.sendCode(held.loginChallengeToken);
      const sent = Date.now();
      set_now(sent);
      set_resend_at(sent + answer.resendAfterSeconds * 1000);
      set_code_end(Math.min(held_end, sent + answer.expiresInSeconds * 1000));
      set_code_sent(true);
    } catch (rejection) {
      if (error_code(rejection) === CHALLENGE_INVALID) reset_to_credentials(t('challengeExpired'));
      else set_message(t('codeSendFailed', { reason: error_message(rejection) }));
    }
  };

  const call_failed = (rejection: unknown) => {
    set_message(error_message(rejection));
    if (error_code(rejection) === CHALLENGE_INVALID) reset_to_credentials(t('challengeExpired'));
  };

  const submit = async () => {
    if (in_call.current) return;
    set_message('');
    const check = check_submit(
      { challenge_held: challenge !== null, challenge_end, code_end, code_sent, email, password, code },
      Date.now(),
    );
    if (check.kind === 'expired_challenge') {
      reset_to_credentials(t('challengeExpired'));
      return;
    }
    if (check.kind === 'message') {
      set_message(t(check.key));
      return;
    }
    if (!begin_call()) return;
    if (check.kind === 'verify' && challenge) {
      set_activity('verifying');
      try {
        const answer = await GatewayApi.verifyCode(challenge.loginChallengeToken, check.code);
        onLoggedIn(answer.session.user);
      } catch (rejection) {
        call_failed(rejection);
      }
    } else if (check.kind === 'login') {
      set_activity('password');
      let held: LoginChallenge | null = null;
      try {
        held = (await GatewayApi.login(check.email, check.password)).challenge;
      } catch (rejection) {
        call_failed(rejection);
      } finally {
        set_password('');
      }
      if (held) {
        const ends = Date.now() + held.expiresInSeconds * 1000;
        set_challenge(held);
        set_challenge_end(ends);
        set_code_end(ends);
        set_code('');
        set_code_sent(false);
        set_resend_at(0);
        await send_code(held, ends);
      }
    }
    end_call();
  };

  const resend = async () => {
    if (!challenge || resend_wait > 0 || in_call.current) return;
    if (Date.now() >= challenge_end) {
      reset_to_credentials(t('challengeExpired'));
      return;
    }
    if (!begin_call()) return;
    set_message('');
    await send_code(challenge, challenge_end);
    end_call();
  };

  const back = () => {
    reset_to_credentials();
    set_message('');
  };

  const open_page = (destination: WebsiteDestination) => {
    open_site(destination).catch((rejection: unknown) => set_message(error_message(rejection)));
  };

  const on_credentials = (event: FormEvent) => {
    event.preventDefault();
    void submit();
  };
  const on_code = (event: FormEvent) => {
    event.preventDefault();
    void (code_sent ? submit() : resend());
  };

  const spinner = activity !== null && <CircularProgress size={16} color="inherit" aria-hidden="true" />;
  const feedback = message !== '' && (
    <Alert severity="error" className="auth-feedback">
      {message}
    </Alert>
  );

  return (
    <div className="auth-screen">
      {busy && <LinearProgress className="auth-progress" aria-label={t('loading')} />}
      <div className="auth-stage" lang={language}>
        <div className="auth-hero">
          <div className="auth-hero-heading">
            <span className="auth-hero-title">{t('loginWelcomePrefix')}</span>
            <img src="/assets/tavro-logo-dark.png" alt="Tavro" />
          </div>
          <p className="auth-tagline">{t('loginWelcomeBody')}</p>
        </div>
        <div className="auth-panel">
          <section className="auth-center" aria-label={challenge ? t('verifyAccount') : t('loginTitle')}>
            {challenge ? (
              <>
                <div className="auth-verification-heading">
                  <h1>{t('verifyAccount')}</h1>
                  <p>
                    {activity === 'sending' ? t('sendingCodeTo') : code_sent ? t('codeRequestedTo') : t('codeWillSendTo')}
                    <strong>{challenge.email}</strong>
                  </p>
                </div>
                <form id="tavro-code-form" className="auth-verification-form" onSubmit={on_code}>
                  {feedback}
                  <VerificationCodeInput value={code} onChange={set_code} disabled={busy || !code_sent} />
                  <div className="auth-code-meta">
                    <span>{minutes_left > 0 ? t('validMinutes', { count: minutes_left }) : t('codeExpired')}</span>
                    <button
                      type="button"
                      className="auth-text-link"
                      disabled={busy || resend_wait > 0}
                      onClick={() => void resend()}
                    >
                      {resend_wait > 0 ? t('resendAfter', { count: resend_wait }) : code_sent ? t('resendCode') : t('sendCode')}
                    </button>
                  </div>
                  <button
                    type="submit"
                    className="auth-submit"
                    disabled={busy || (code_sent && !is_complete_code(code))}
                  >
                    {spinner}
                    {activity === 'sending'
                      ? t('codeSendingButton')
                      : activity === 'verifying'
                        ? t('codeVerifyingButton')
                        : code_sent
                          ? t('verify')
                          : t('sendCode')}
                  </button>
                  <button type="button" className="auth-back" disabled={busy} onClick={back}>
                    {t('returnLogin')}
                  </button>
                </form>
              </>
            ) : (
              <>
                <h1 className="auth-panel-title">{t('emailLoginTitle')}</h1>
                {loginReason && message === '' && (
                  <p className="auth-session-notice" role="status">
                    {loginReason === 'access' ? (
                      <>
                        {t('sessionVerifyAgain')}
                        <button type="button" className="auth-text-link" disabled={busy} onClick={onRetryRestore}>
                          {t('sessionTryPrevious')}
                        </button>
                      </>
                    ) : (
                      t('sessionRecordDamaged')
                    )}
                  </p>
                )}
                {feedback}
                <form id="tavro-login-form" className="auth-form" onSubmit={on_credentials}>
                  <AuthField
                    id="tavro-email"
                    label={t('email')}
                    icon={<Mail aria-hidden="true" />}
                    name="email"
                    type="email"
                    placeholder={t('emailPlaceholder')}
                    autoComplete="username"
                    autoCapitalize="none"
                    spellCheck={false}
                    required
                    disabled={busy}
                    value={email}
                    onChange={(event) => set_email(event.target.value)}
                  />
                  <AuthField
                    id="tavro-password"
                    label={t('password')}
                    icon={<LockKeyhole aria-hidden="true" />}
                    field_class="auth-password"
                    name="password"
                    type={password_shown ? 'text' : 'password'}
                    placeholder={t('passwordPlaceholder')}
                    autoComplete="current-password"
                    required
                    disabled={busy}
                    value={password}
                    onChange={(event) => set_password(event.target.value)}
                    trailing={
                      <button
                        type="button"
                        className="auth-password-toggle"
                        aria-label={password_shown ? t('hidePassword') : t('showPassword')}
                        aria-pressed={password_shown}
                        disabled={busy}
                        onClick={() => set_password_shown((shown) => !shown)}
                      >
                        {password_shown ? <Eye aria-hidden="true" /> : <EyeOff aria-hidden="true" />}
                      </button>
                    }
                  />
                  <div className="auth-account-links">
                    <button type="button" className="auth-text-link" disabled={busy} onClick={() => open_page('register')}>
                      {t('registerNow')}
                    </button>
                    <button
                      type="button"
                      className="auth-text-link"
                      disabled={busy}
                      onClick={() => open_page('forgot-password')}
                    >
                      {t('forgotPassword')}
                    </button>
                  </div>
                  <button type="submit" className="auth-submit" disabled={busy}>
                    {spinner}
                    {activity === 'sending' ? t('codeSendingButton') : busy ? t('loading') : t('loginTab')}
                  </button>
                </form>
              </>
            )}
            <button
              type="button"
              className="auth-text-link auth-privacy"
              onClick={() => open_page(language.startsWith('zh') ? 'privacy-zh' : 'privacy-en')}
            >
              {t('privacyPolicy')}
            </button>
          </section>
        </div>
      </div>
    </div>
  );
}
