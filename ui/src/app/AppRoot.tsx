// The page's one top-level screen: the restore screen while the saved sign-in is
// restored, the sign-in screen when nobody is signed in, else the signed-in layout.
// It owns the session on the page: restore, re-check, expiry and sign-out.
import { useCallback, useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';

import type { SessionUser, WebsiteDestination } from '../bridge/commands';
import { error_message } from '../bridge/error_text';
import { GatewayApi } from '../bridge/gateway_api';
import { SESSION_EXPIRED_EVENT, open_site } from '../bridge/invoke';
import { use_feedback } from '../feedback/FeedbackToastProvider';
import { current_language, set_language, type Language } from '../i18n/language';
import { LoginScreen } from '../login/LoginScreen';
import { Masthead } from './Masthead';
import { logout_ended_session } from './session/logout_outcome';
import type { LoginReason } from './session/restore_schedule';
import { SessionRestoreScreen } from './session/SessionRestoreScreen';
import { use_session_recheck } from './session/use_session_recheck';
import { SupportDialog } from './SupportDialog';
import { AppUpdateButton } from '../update/AppUpdateButton';
import { AgentWorkspace } from '../workspace/AgentWorkspace';

export function AppRoot() {
  const { t } = useTranslation();
  const show_toast = use_feedback();
  const [user, set_user] = useState<SessionUser | null>(null);
  const [restoring, set_restoring] = useState(true);
  const [reason, set_reason] = useState<LoginReason | undefined>(undefined);
  const [menu_anchor, set_menu_anchor] = useState<HTMLElement | null>(null);
  const [support_open, set_support_open] = useState(false);
  const [language, set_language_state] = useState<Language>(current_language);
  // Synchronous guards: two clicks in one tick must not both pass.
  const signing_out = useRef(false);
  const user_ref = useRef<SessionUser | null>(null);
  user_ref.current = user;

  const signed_out = useCallback(() => {
    set_user(null);
    set_reason(undefined);
    set_support_open(false);
    set_menu_anchor(null);
  }, []);

  useEffect(() => {
    const on_expired = () => {
      set_restoring(false);
      signed_out();
      show_toast(t('sessionExpired'), 'error');
    };
    window.addEventListener(SESSION_EXPIRED_EVENT, on_expired);
    return () => window.removeEventListener(SESSION_EXPIRED_EVENT, on_expired);
  }, [show_toast, signed_out, t]);

  const user_id = typeof user?.userId === 'string' && user.userId !== '' ? user.userId : null;
  use_session_recheck(user_id, {
    signing_out,
    current_user_id: () => {
      const held = user_ref.current?.userId;
      return typeof held === 'string' ? held : null;
    },
    on_user: set_user,
  });

  const finish_restore = useCallback((restored: SessionUser | null, why?: LoginReason) => {
    set_user(restored);
    set_reason(why);
    set_restoring(false);
  }, []);

  const open_destination = (destination: WebsiteDestination) => {
    open_site(destination).catch((rejection: unknown) => show_toast(error_message(rejection), 'error'));
  };

  const sign_out = () => {
    if (signing_out.current) return;
    signing_out.current = true;
    set_menu_anchor(null);
    GatewayApi.logout().then(
      () => {
        signing_out.current = false;
        signed_out();
      },
      (rejection: unknown) => {
        signing_out.current = false;
        show_toast(error_message(rejection), 'error');
        if (logout_ended_session(rejection)) signed_out();
      },
    );
  };

  const switch_language = () => {
    const other: Language = language === 'zh' ? 'en' : 'zh';
    void set_language(other).then(() => {
      set_language_state(other);
      set_menu_anchor(null);
    });
  };

  if (restoring) return <SessionRestoreScreen onFinish={finish_restore} />;
  if (!user) {
    return (
      <LoginScreen
        loginReason={reason}
        onLoggedIn={(signed_in) => finish_restore(signed_in)}
        onRetryRestore={() => set_restoring(true)}
      />
    );
  }
  return (
    <div className="app-shell single-layout aurora-background">
      <main className="main">
        <Masthead
          user={user}
          language={language}
          menu_anchor={menu_anchor}
          update_button={<AppUpdateButton />}
          on_open_site={open_destination}
          on_open_support={() => set_support_open(true)}
          on_open_menu={set_menu_anchor}
          on_close_menu={() => set_menu_anchor(null)}
          on_switch_language={switch_language}
          on_sign_out={sign_out}
        />
        <div className="page">
          {/* Another user always starts with a fresh workspace. */}
          <AgentWorkspace key={user_id ?? ''} user={user} onRecharge={() => open_destination('recharge')} />
        </div>
      </main>
      {support_open && <SupportDialog language={language} onClose={() => set_support_open(false)} />}
    </div>
  );
}
