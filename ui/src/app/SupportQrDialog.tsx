// Support in the Chinese page: the support contact's QR code.
import { Dialog, DialogContent, IconButton } from '@mui/material';
import { X } from 'lucide-react';
import { useTranslation } from 'react-i18next';

export function SupportQrDialog({ onClose }: { onClose: () => void }) {
  const { t } = useTranslation();
  return (
    <Dialog open onClose={onClose} maxWidth="xs" aria-labelledby="support-dialog-title" slotProps={{ paper: { className: 'support-dialog' } }}>
      <div className="support-dialog-title" id="support-dialog-title">
        {t('supportAddFriend')}
        <IconButton className="support-dialog-close" aria-label={t('close')} onClick={onClose}>
          <X size={18} aria-hidden="true" />
        </IconButton>
      </div>
      <DialogContent className="support-dialog-content">
        <img className="support-qr" src="/assets/support-qr.jpg" width={1254} height={1254} alt={t('supportQrAlt')} />
        <p>{t('supportScan')}</p>
      </DialogContent>
    </Dialog>
  );
}
