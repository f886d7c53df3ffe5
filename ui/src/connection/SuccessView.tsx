// What a finished connection shows: that it worked, that the agent must restart,
// and a way to open the agent.
import { Alert, Button, DialogActions, DialogContent } from '@mui/material';
import { CircleCheck, ExternalLink } from 'lucide-react';
import { useTranslation } from 'react-i18next';

import { is_model_import_agent, is_terminal_agent } from '../models/model_classification';
import type { ConnectionAgent } from './ConnectionDialog';
import { is_codex_agent } from './connection_rules';

export interface SuccessViewProps {
  agent: ConnectionAgent;
  restart_required: boolean;
  error_text: string;
  can_open: boolean;
  on_done: () => void;
  on_open: () => void;
}

export function SuccessView({ agent, restart_required, error_text, can_open, on_done, on_open }: SuccessViewProps) {
  const { t } = useTranslation();
  const importing = is_model_import_agent(agent.id);
  return (
    <>
      <DialogContent className="connection-success">
        <CircleCheck size={46} aria-hidden="true" />
        <h2 id="connection-success-title">{importing ? t('connectionConfigured') : t('connectionSuccessTitle')}</h2>
        <p>{importing ? t('chooseModelInClient', { agent: agent.name }) : t('connectionSuccessBody', { agent: agent.name })}</p>
        {restart_required && (
          <Alert severity="info">{is_codex_agent(agent.id) ? t('codexRestartRequired') : t('restartRequired')}</Alert>
        )}
        {error_text !== '' && <Alert severity="error">{error_text}</Alert>}
      </DialogContent>
      <DialogActions>
        <Button onClick={on_done}>{t('done')}</Button>
        {can_open && (
          <Button variant="contained" startIcon={<ExternalLink size={15} />} onClick={on_open}>
            {is_terminal_agent(agent.id) ? t('openTerminal') : t('openAgent')}
          </Button>
        )}
      </DialogActions>
    </>
  );
}
