// Support, by the page's language at the moment it is opened: the QR code of the
// support contact in Chinese; the support tickets in English.
import type { Language } from '../i18n/language';
import { SupportTicketsDialog } from '../support/SupportTicketsDialog';
import { SupportQrDialog } from './SupportQrDialog';

export function SupportDialog({ language, onClose }: { language: Language; onClose: () => void }) {
  if (language === 'zh') return <SupportQrDialog onClose={onClose} />;
  return <SupportTicketsDialog onClose={onClose} />;
}
