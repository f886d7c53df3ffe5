// The key step: every listed key as a card, the usable ones selectable, shown by
// name and a masked prefix only.
import { Button, CircularProgress } from '@mui/material';
import { Check, KeyRound, RefreshCw } from 'lucide-react';
import { useTranslation } from 'react-i18next';

import type { KeyRecord } from '../bridge/commands';
import { trim_text } from '../models/model_classification';
import { is_selectable_key, masked_key_label } from './connection_rules';
import { RadioCard } from './RadioCard';

export interface KeyStepProps {
  keys: readonly KeyRecord[];
  loading: boolean;
  busy: boolean;
  selected_key_id: string;
  on_select: (id: string) => void;
  on_refresh: () => void;
}

export function KeyStep({ keys, loading, busy, selected_key_id, on_select, on_refresh }: KeyStepProps) {
  const { t } = useTranslation();
  const any_selectable = keys.some(is_selectable_key);
  return (
    <>
      <p className="connection-lead">{t('connectionKeyLead')}</p>
      {loading ? (
        <div className="connection-loading">
          <CircularProgress size={22} />
          <span>{t('loading')}</span>
        </div>
      ) : any_selectable ? (
        <div className="api-key-list" role="radiogroup" aria-label={t('selectKey')}>
          {keys.map((key) => {
            const selectable = is_selectable_key(key);
            const chosen = selectable && key.apiKeyId === selected_key_id;
            return (
              <RadioCard
                key={key.apiKeyId}
                className="api-key-card"
                checked={chosen}
                disabled={!selectable || busy}
                on_select={() => on_select(key.apiKeyId)}
              >
                <span className="api-key-card-icon">
                  <KeyRound size={18} aria-hidden="true" />
                </span>
                <span className="api-key-card-copy">
                  <strong>{trim_text(key.keyName) || t('unnamedKey')}</strong>
                  <small>{selectable ? masked_key_label(key) : t('keyPlainMissing')}</small>
                </span>
                <span className="api-key-card-status">
                  {chosen && <Check size={14} aria-hidden="true" />}
                  {chosen ? t('keySelected') : selectable ? t('active') : t('unavailable')}
                </span>
              </RadioCard>
            );
          })}
        </div>
      ) : (
        <div className="api-key-empty">
          <KeyRound size={27} aria-hidden="true" />
          <strong>{t('noSelectableKeys')}</strong>
          <p>{t('keySelectionHint')}</p>
          <Button size="small" startIcon={<RefreshCw size={14} />} onClick={on_refresh}>
            {t('refresh')}
          </Button>
        </div>
      )}
    </>
  );
}
