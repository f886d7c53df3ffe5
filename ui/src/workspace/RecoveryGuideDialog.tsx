// What to do when a connection is Tavro's but its backup is not on this computer.
import { Button, Dialog, DialogActions, DialogContent, DialogTitle } from '@mui/material';
import { useTranslation } from 'react-i18next';

import type { AgentStatus } from '../bridge/commands';

export function RecoveryGuideDialog({ target, on_close }: { target: AgentStatus | null; on_close: () => void }) {
  const { t } = useTranslation();
  if (!target) return null;
  return (
    <Dialog open onClose={on_close} aria-labelledby="recovery-guide-title">
      <DialogTitle id="recovery-guide-title">{t('recoveryGuide')}</DialogTitle>
      <DialogContent className="restore-conflict-details">
        <p>{t('missingBackupGuide', { agent: t(target.agentId) })}</p>
        <p>
          {t('localConfigLocation')} <code>{target.configPath || target.home}</code>
        </p>
      </DialogContent>
      <DialogActions>
        <Button onClick={on_close}>{t('close')}</Button>
      </DialogActions>
    </Dialog>
  );
}
