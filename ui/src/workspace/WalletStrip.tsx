// The balance strip: the available balance, a refresh, the top-up and the
// connectivity test.
import { Button, IconButton, Tooltip } from '@mui/material';
import { RefreshCw } from 'lucide-react';
import { useTranslation } from 'react-i18next';

import type { BalanceAnswer } from '../bridge/commands';
import { ConnectivityCheckButton } from './ConnectivityCheckButton';
import { format_usd } from './format_usd';

export interface WalletStripProps {
  balance: BalanceAnswer | null;
  busy: boolean;
  on_refresh: () => void;
  on_recharge: () => void;
}

export function WalletStrip({ balance, busy, on_refresh, on_recharge }: WalletStripProps) {
  const { t } = useTranslation();
  return (
    <section className="wallet-row glass-wallet">
      <img className="wallet-art" src="/assets/workspace-wallet.webp" alt="" />
      <div className="wallet-summary">
        <div className="wallet-label">{t('balance')}</div>
        <div className="wallet-amount">
          <span>{format_usd(balance?.availableBalanceAmount)}</span>
          <Tooltip title={t('refresh')}>
            <span>
              <IconButton size="small" aria-label={t('refresh')} disabled={busy} onClick={on_refresh}>
                <RefreshCw size={16} aria-hidden="true" />
              </IconButton>
            </span>
          </Tooltip>
        </div>
      </div>
      <div className="wallet-controls">
        <Button variant="contained" className="wallet-action" onClick={on_recharge}>
          {t('recharge')}
        </Button>
        <ConnectivityCheckButton />
      </div>
    </section>
  );
}
