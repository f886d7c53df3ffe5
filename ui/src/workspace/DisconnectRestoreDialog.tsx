// Disconnecting and restoring are one request: this dialog asks for it, and turns
// into a review listing the files the user changed since the connection before
// anything of theirs is overwritten.
import { Button, Dialog } from '@mui/material';
import { useTranslation } from 'react-i18next';

import type { RestoreConflict } from '../bridge/commands';

export interface DisconnectRestoreDialogProps {
  conflict?: RestoreConflict['conflict'];
  restoreOnly: boolean;
  agentId: string;
  busy: boolean;
  onClose: () => void;
  onConfirm: () => void;
}

export function DisconnectRestoreDialog({ conflict, restoreOnly, agentId, busy, onClose, onConfirm }: DisconnectRestoreDialogProps) {
  const { t } = useTranslation();
  const review = conflict !== undefined;
  const title = review ? t('reviewChangedConfig') : restoreOnly ? t('restore') : t('disconnect');
  const description = review
    ? t('reviewChangedConfigBody')
    : agentId.startsWith('codex-')
      ? t('disconnectCodexConfirm')
      : t('restoreConfirm');
  return (
    <Dialog
      open
      maxWidth={false}
      fullWidth={false}
      onClose={() => {
        if (!busy) onClose(); // never dismissed while its request runs
      }}
      aria-labelledby="agent-disconnect-title"
      aria-describedby="agent-disconnect-description"
      slotProps={{
        paper: { className: 'restore-popover-card', sx: { margin: '17px' } },
        backdrop: { sx: { backgroundColor: '#11121b28' } },
      }}
    >
      <h3 id="agent-disconnect-title">{`${title} · ${t(agentId)}`}</h3>
      <p id="agent-disconnect-description">{description}</p>
      {review && (
        <div className="restore-conflict-details">
          <ul>
            {conflict.files.map((file, i) => (
              <li key={`${i}-${file}`}>
                <code>{file}</code>
              </li>
            ))}
          </ul>
          <p>
            {t('restoreSnapshotLocation')} <code>{conflict.snapshotPath}</code>
          </p>
        </div>
      )}
      <div className="restore-actions">
        <Button autoFocus disabled={busy} onClick={onClose}>
          {t('cancel')}
        </Button>
        <Button variant="contained" disabled={busy} onClick={onConfirm}>
          {review ? t('saveCopyAndRestore') : t('confirm')}
        </Button>
      </div>
    </Dialog>
  );
}
