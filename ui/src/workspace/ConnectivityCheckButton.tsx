// Tests the way to the gateway with one of the account's own keys: the keys are
// listed, the first usable key asks for its models, and the time it took is shown.
// The key stays in memory for that one call; it is never shown.
import { Activity, LoaderCircle } from 'lucide-react';
import { useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';

import { error_message } from '../bridge/error_text';
import { GatewayApi } from '../bridge/gateway_api';
import { use_feedback } from '../feedback/FeedbackToastProvider';

function first_usable_key(records: ReadonlyArray<{ status?: unknown; plainApiKey?: unknown }>): string | null {
  for (const record of records) {
    if (record.status === 'active' && typeof record.plainApiKey === 'string' && record.plainApiKey.trim() !== '') {
      return record.plainApiKey;
    }
  }
  return null;
}

export function ConnectivityCheckButton() {
  const { t } = useTranslation();
  const show_toast = use_feedback();
  const running = useRef(false);
  const [shown_running, set_shown_running] = useState(false);

  const press = async () => {
    if (running.current) return;
    running.current = true;
    set_shown_running(true);
    try {
      const page = await GatewayApi.keys(1, 100, 'active');
      const key = first_usable_key(page.records ?? []);
      if (key === null) throw new Error(t('noSelectableKeys'));
      const started = performance.now();
      await GatewayApi.models(key);
      const ms = Math.max(1, Math.round(performance.now() - started));
      show_toast(t('connectivitySuccess', { ms }), 'success');
    } catch (failure) {
      show_toast(t('connectivityFailed', { reason: error_message(failure) }), 'error');
    } finally {
      running.current = false;
      set_shown_running(false);
    }
  };

  const Icon = shown_running ? LoaderCircle : Activity;
  return (
    <button
      type="button"
      className="gateway-connectivity-button"
      aria-busy={shown_running}
      aria-disabled={shown_running}
      onClick={() => void press()}
    >
      <Icon size={17} strokeWidth={2} aria-hidden="true" />
      <span>{t('checkConnectivity')}</span>
    </button>
  );
}
