// The signed-in masthead: the brand, the header actions and the avatar menu.
import { Avatar, IconButton, Menu, MenuItem, Tooltip } from '@mui/material';
import { Gift, Headphones, LogOut, UserRound } from 'lucide-react';
import { useTranslation } from 'react-i18next';

import type { SessionUser } from '../bridge/commands';
import type { Language } from '../i18n/language';

export interface MastheadProps {
  user: SessionUser;
  language: Language;
  menu_anchor: HTMLElement | null;
  update_button?: React.ReactNode;
  on_open_site: (destination: 'home' | 'alliance') => void;
  on_open_support: () => void;
  on_open_menu: (anchor: HTMLElement) => void;
  on_close_menu: () => void;
  on_switch_language: () => void;
  on_sign_out: () => void;
}

function initial_of(nickname: unknown): string | null {
  if (typeof nickname !== 'string' || nickname === '') return null;
  return Array.from(nickname)[0] ?? null;
}

export function Masthead(props: MastheadProps) {
  const { t } = useTranslation();
  const { user, language } = props;
  const initial = initial_of(user.nickname);
  const other_language = language === 'zh' ? t('languageEnglish') : t('languageChinese');
  return (
    <header className="masthead">
      <button type="button" className="brand-home" aria-label="Tavro" onClick={() => props.on_open_site('home')}>
        <img className="official-brand" src="/assets/tavro-logo-dark.png" alt="Tavro" />
      </button>
      <div className="header-actions">
        {props.update_button}
        <button type="button" className="invite-pill" onClick={() => props.on_open_site('alliance')}>
          <Gift size={16} aria-hidden="true" />
          <span>{t('inviteEarn')}</span>
        </button>
        <button type="button" className="support-pill" aria-haspopup="dialog" onClick={props.on_open_support}>
          <Headphones size={16} aria-hidden="true" />
          <span>{t('support')}</span>
        </button>
        <Tooltip title={user.email}>
          <IconButton
            className="profile-button"
            aria-label={t('account')}
            aria-haspopup="menu"
            aria-expanded={props.menu_anchor ? 'true' : undefined}
            onClick={(event) => props.on_open_menu(event.currentTarget)}
          >
            <Avatar className="profile-avatar">{initial ?? <UserRound size={18} aria-hidden="true" />}</Avatar>
          </IconButton>
        </Tooltip>
      </div>
      <Menu
        anchorEl={props.menu_anchor}
        open={props.menu_anchor !== null}
        onClose={props.on_close_menu}
        className="profile-menu"
      >
        <MenuItem disabled>{user.email}</MenuItem>
        <MenuItem onClick={props.on_switch_language}>{`${t('switchLanguage')}: ${other_language}`}</MenuItem>
        <MenuItem onClick={props.on_sign_out}>
          <LogOut size={16} aria-hidden="true" />
          {t('logout')}
        </MenuItem>
      </Menu>
    </header>
  );
}
