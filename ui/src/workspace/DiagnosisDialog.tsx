// The diagnosis of one agent: pending, the checks in the order given, none, or the
// failure of the whole diagnosis.
import { Alert, Button, Dialog, DialogActions, DialogContent, DialogTitle } from '@mui/material';
import { useTranslation } from 'react-i18next';

import type { DiagnosticCheck } from '../bridge/commands';
import type { CardAgentId } from './agent_cards';
import { check_text, diagnosis_failure_text } from './check_text';

export type Diagnosis = { id: CardAgentId; checks?: DiagnosticCheck[]; error?: string };

export function DiagnosisDialog({ diagnosis, on_close }: { diagnosis: Diagnosis | null; on_close: () => void }) {
  const { t } = useTranslation();
  if (!diagnosis) return null;
  let body;
  if (diagnosis.error !== undefined) {
    body = <Alert severity="error">{diagnosis_failure_text(diagnosis.error, t)}</Alert>;
  } else if (diagnosis.checks && diagnosis.checks.length > 0) {
    body = diagnosis.checks.map((check, i) => (
      <Alert key={`${check.id}-${i}`} severity={check.ok ? 'success' : 'warning'} sx={{ mb: 1 }}>
        {check_text(check, t)}
        {check.path ? ` · ${check.path}` : ''}
      </Alert>
    ));
  } else if (diagnosis.checks) {
    body = <Alert severity="info">{t('diagnoseEmpty')}</Alert>;
  } else {
    body = <p className="muted">{t('diagnosePending')}</p>;
  }
  return (
    <Dialog open onClose={on_close} maxWidth="sm" fullWidth aria-labelledby="diagnosis-title">
      <DialogTitle id="diagnosis-title">{`${t('diagnose')} · ${t(diagnosis.id)}`}</DialogTitle>
      <DialogContent>{body}</DialogContent>
      <DialogActions>
        <Button onClick={on_close}>{t('close')}</Button>
      </DialogActions>
    </Dialog>
  );
}
