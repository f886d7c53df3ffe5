// The masthead's update offer: checked on a schedule, shown only while a newer
// release is on offer, downloaded with its progress, installed, or opened in the
// browser after a failure. Only inside the desktop shell.
import {
  Alert,
  Button,
  Dialog,
  DialogActions,
  DialogContent,
  DialogTitle,
  LinearProgress,
} from '@mui/material';
import { Download } from 'lucide-react';
import { useCallback, useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';

import type { DownloadProgress, UpdateInfo } from '../bridge/commands';
import { in_desktop_shell, native_bridge } from '../bridge/native_bridge';
import {
  CHECK_TICK_MS,
  after_failure,
  after_success,
  download_percent,
  new_schedule,
  update_error_key,
} from './update_schedule';

type Phase = 'available' | 'downloading' | 'ready' | 'installing';

export function AppUpdateButton() {
  return in_desktop_shell ? <UpdateOffer /> : null;
}

function UpdateOffer() {
  const { t, i18n } = useTranslation();
  const [update, set_update] = useState<UpdateInfo | null>(null);
  const [open, set_open] = useState(false);
  const [phase, set_phase] = useState<Phase>('available');
  const [error_key, set_error_key] = useState('');
  const [percent, set_percent] = useState<number | null>(null);
  const update_ref = useRef<UpdateInfo | null>(null);
  update_ref.current = update;
  const phase_ref = useRef<Phase>('available');
  phase_ref.current = phase;
  // Synchronous guards of the actions and the schedule.
  const acting = useRef(false);
  const action_count = useRef(0);
  const schedule = useRef(new_schedule());
  const alive = useRef(true);

  const check = useCallback(async () => {
    const s = schedule.current;
    if (s.checking || acting.current || document.visibilityState === 'hidden' || Date.now() < s.next_check_at) return;
    s.checking = true;
    const started = action_count.current;
    try {
      const answer = await native_bridge().invoke<UpdateInfo | null>('app_update_check');
      // An answer of a check that an action overtook could change the offer under it.
      if (alive.current && action_count.current === started) {
        set_update((held) => (answer && held && held.version === answer.version ? held : (answer ?? null)));
        after_success(s, Date.now());
      }
    } catch {
      after_failure(s, Date.now());
    } finally {
      s.checking = false;
    }
  }, []);

  useEffect(() => {
    alive.current = true;
    void check();
    const tick = setInterval(() => void check(), CHECK_TICK_MS);
    const on_event = () => void check();
    window.addEventListener('focus', on_event);
    window.addEventListener('online', on_event);
    document.addEventListener('visibilitychange', on_event);
    return () => {
      alive.current = false;
      clearInterval(tick);
      window.removeEventListener('focus', on_event);
      window.removeEventListener('online', on_event);
      document.removeEventListener('visibilitychange', on_event);
    };
  }, [check]);

  // A new offer, another version or none starts the dialog over.
  const offered = update?.version ?? null;
  useEffect(() => {
    set_phase('available');
    set_error_key('');
    set_percent(null);
    if (offered === null) set_open(false);
  }, [offered]);

  const act = async (manual: boolean) => {
    const held = update_ref.current;
    if (!held || acting.current) return;
    acting.current = true;
    action_count.current += 1;
    set_error_key('');
    let rejection: string | null = null;
    try {
      const bridge = native_bridge();
      if (manual) {
        await bridge.invoke('app_update_manual', { version: held.version });
      } else if (phase_ref.current === 'ready') {
        set_phase('installing');
        await bridge.invoke('app_update_install', { version: held.version });
      } else {
        set_percent(null);
        set_phase('downloading');
        const progress = new bridge.Channel<DownloadProgress>();
        progress.onmessage = (message) => set_percent(download_percent(message.received, message.total));
        await bridge.invoke('app_update_download', { version: held.version, progress });
        set_phase('ready');
      }
    } catch (failure) {
      rejection = failure instanceof Error ? failure.message : String(failure);
      set_error_key(update_error_key(failure, (key) => i18n.exists(key)));
      set_phase('available');
    } finally {
      acting.current = false;
    }
    if (rejection === 'updateChanged') {
      schedule.current.next_check_at = 0;
      void check();
    }
  };

  if (!update) return null;
  const working = phase === 'downloading' || phase === 'installing';
  return (
    <>
      <button type="button" className="support-pill" aria-haspopup="dialog" onClick={() => set_open(true)}>
        <Download size={16} aria-hidden="true" />
        <span>{t('appUpdate')}</span>
      </button>
      <Dialog open={open} onClose={() => set_open(false)} maxWidth="xs" fullWidth aria-labelledby="app-update-title">
        <DialogTitle id="app-update-title">{t('appUpdateTitle')}</DialogTitle>
        <DialogContent>
          <p className="update-versions">
            {update.currentVersion} → <strong>{update.version}</strong>
          </p>
          {update.notes && <p className="update-notes">{update.notes}</p>}
          {working && (
            <div className="update-status" role="status">
              <div>
                {phase === 'installing'
                  ? t('updateInstalling')
                  : `${t('updateDownloading')}${percent !== null ? ` ${percent}%` : ''}`}
              </div>
              <LinearProgress
                aria-label={t('appUpdate')}
                variant={phase === 'downloading' && percent !== null ? 'determinate' : 'indeterminate'}
                value={percent ?? undefined}
              />
            </div>
          )}
          {error_key !== '' && (
            <Alert severity="error" component="p">
              {t(error_key)}
            </Alert>
          )}
        </DialogContent>
        <DialogActions>
          <Button onClick={() => set_open(false)}>{working ? t('close') : t('updateLater')}</Button>
          {error_key !== '' && <Button onClick={() => void act(true)}>{t('updateManual')}</Button>}
          <Button variant="contained" disabled={working} onClick={() => void act(false)}>
            {phase === 'ready' || phase === 'installing' ? t('updateRestart') : t('updateDownload')}
          </Button>
        </DialogActions>
      </Dialog>
    </>
  );
}
