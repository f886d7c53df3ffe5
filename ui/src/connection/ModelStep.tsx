// The model step: the chosen key, the series, the DeepSeek Harness protocol, the
// model, the reasoning effort and the Codex login mode.
import { Button, Checkbox, FormControlLabel, MenuItem, Radio, RadioGroup, TextField } from '@mui/material';
import { KeyRound } from 'lucide-react';
import { useTranslation } from 'react-i18next';

import type { AgentStatus, KeyRecord } from '../bridge/commands';
import { is_model_import_agent, trim_text, type DialogModel } from '../models/model_classification';
import type { ConnectionAgent } from './ConnectionDialog';
import {
  ALL_MODELS,
  NO_MODELS,
  harness_protocols,
  is_codex_agent,
  masked_key_label,
  max_connection_models,
  model_label,
  series_cards,
  shows_domestic_note,
  shows_series_choice,
  type Choice,
  type Series,
} from './connection_rules';
import { RadioCard } from './RadioCard';

export interface ModelStepProps {
  agent: ConnectionAgent;
  detection: AgentStatus | undefined;
  busy: boolean;
  selected_key: KeyRecord | undefined;
  models: readonly DialogModel[];
  visible: readonly DialogModel[];
  series: Series;
  choice: Choice;
  protocol: string;
  preserve_login: boolean;
  codex_catalog_ids: ReadonlySet<string>;
  on_change_key: () => void;
  on_series: (series: Series) => void;
  on_protocol: (protocol: string) => void;
  on_model: (value: string) => void;
  on_effort: (level: string) => void;
  on_preserve_login: (value: boolean) => void;
}

export function ModelStep(props: ModelStepProps) {
  const { t } = useTranslation();
  const { agent, busy, selected_key, choice } = props;
  const codex = is_codex_agent(agent.id);
  return (
    <>
      <div className="selected-key-summary">
        <KeyRound size={16} aria-hidden="true" />
        <span className="selected-key-name">{trim_text(selected_key?.keyName) || t('unnamedKey')}</span>
        <span className="selected-key-mask">{selected_key ? masked_key_label(selected_key) : ''}</span>
        <Button size="small" className="selected-key-change" disabled={busy} onClick={props.on_change_key}>
          {t('changeKey')}
        </Button>
      </div>
      {shows_series_choice(agent.id) && <SeriesChoice {...props} />}
      {agent.id === 'deepseek-harness' && <ProtocolChoice {...props} />}
      <ModelChoice {...props} />
      {choice.effort_entry && choice.effort_entry.levels.length > 0 && (
        <TextField
          select
          id="connection-effort"
          className="connection-effort"
          label={t('reasoningEffort', { model: choice.default_model })}
          value={choice.effective_effort}
          disabled={busy}
          onChange={(event) => props.on_effort(event.target.value)}
        >
          {choice.effort_entry.levels.map((level) => (
            <MenuItem key={level} value={level}>
              {t(`effort_${level}`)}
            </MenuItem>
          ))}
        </TextField>
      )}
      {codex && <CodexLogin {...props} />}
      {shows_domestic_note(agent.id, props.series, choice.selected_ids, props.codex_catalog_ids) && (
        <p className="connection-compatibility-note">{t('codexDomesticProtocolNote')}</p>
      )}
    </>
  );
}

function SeriesChoice({ agent, models, series, busy, on_series }: ModelStepProps) {
  const { t } = useTranslation();
  return (
    <>
      <p className="connection-lead">{t('sceneLead')}</p>
      <div className="model-series-grid" role="radiogroup" aria-label={t('sceneLead')}>
        {series_cards(agent.id, models).map((card) => (
          <RadioCard
            key={card.series}
            className="model-series-card"
            checked={card.series === series}
            disabled={busy}
            on_select={() => on_series(card.series)}
          >
            <span className="model-series-radio" aria-hidden="true" />
            <span className="model-series-copy">
              <strong>{t(card.name_key)}</strong>
              <span>{'names' in card.body ? card.body.names : t(card.body.key)}</span>
            </span>
          </RadioCard>
        ))}
      </div>
      {!is_codex_agent(agent.id) && <p className="model-series-hint">{t('modelSeriesHint')}</p>}
    </>
  );
}

function ProtocolChoice({ protocol, busy, on_protocol }: ModelStepProps) {
  const { t } = useTranslation();
  return (
    <div className="connection-protocols">
      <span id="harness-protocol-label" className="connection-protocols-label">
        {t('apiProtocol')}
      </span>
      <RadioGroup
        className="connection-protocol-grid"
        aria-labelledby="harness-protocol-label"
        aria-describedby="harness-protocol-note"
        value={protocol}
        onChange={(event) => on_protocol(event.target.value)}
      >
        {harness_protocols.map((option) => (
          <FormControlLabel
            key={option.id}
            value={option.id}
            className={option.id === protocol ? 'connection-protocol-option active' : 'connection-protocol-option'}
            disabled={busy}
            control={<Radio size="small" />}
            label={
              <span className="connection-protocol-label">
                <span>{option.label}</span>
                {option.id === 'openai-completions' && <span className="protocol-recommendation">{t('recommended')}</span>}
              </span>
            }
          />
        ))}
      </RadioGroup>
      <small id="harness-protocol-note" className="connection-protocols-note">
        {t('protocolNote')}
      </small>
    </div>
  );
}

function ModelChoice({ agent, visible, choice, busy, on_model }: ModelStepProps) {
  const { t } = useTranslation();
  const importing = is_model_import_agent(agent.id);
  if (agent.id === 'claude-desktop' && visible.length === 0) {
    return <p className="desktop-route-status">{t('noClaudeDesktopModels')}</p>;
  }
  return (
    <TextField
      select
      id="connection-model"
      className="connection-model"
      label={t('selectModel')}
      value={choice.effective_choice}
      disabled={visible.length === 0 || busy}
      error={choice.too_many}
      helperText={
        choice.too_many ? t('tooManyModels', { count: choice.selected_ids.length, max: max_connection_models }) : undefined
      }
      onChange={(event) => on_model(event.target.value)}
    >
      {visible.length > 0 ? (
        <MenuItem value={ALL_MODELS}>
          {t(importing ? 'allTextModels' : 'allModels', { count: visible.length })}
        </MenuItem>
      ) : (
        <MenuItem value={NO_MODELS} disabled>
          {t(importing ? 'noTextModels' : 'noModelsInSeries')}
        </MenuItem>
      )}
      {visible.map((model) => (
        <MenuItem key={model.id} value={model.id}>
          {model_label(model)}
        </MenuItem>
      ))}
    </TextField>
  );
}

function CodexLogin({ detection, preserve_login, busy, on_preserve_login }: ModelStepProps) {
  const { t } = useTranslation();
  const login_available = detection?.codexLoginAvailable === true;
  const note = preserve_login ? 'codexSeparateKey' : login_available ? 'codexApiKeyLogin' : 'codexLoginMissing';
  return (
    <div className="connection-codex-login">
      <FormControlLabel
        control={
          <Checkbox
            checked={preserve_login}
            disabled={busy || !login_available}
            onChange={(event) => on_preserve_login(event.target.checked)}
          />
        }
        label={t('preserveCodexLogin')}
      />
      <p className="muted small">{t(note)}</p>
    </div>
  );
}
