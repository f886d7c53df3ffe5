// Connects one agent to the gateway, or changes the models of a connected one: the
// user picks a key, the models and the options, then the native side detects the
// agent again, previews the change, applies it and drops the plan. The key's plain
// value stays in memory for the model list and the preview; it is never shown.
import { Alert, Button, Dialog, DialogActions, DialogContent, DialogTitle, IconButton, LinearProgress } from '@mui/material';
import { X } from 'lucide-react';
import { useLayoutEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';

import type { AgentId, AgentStatus, ApplyResult, CodexCapabilitiesAnswer, KeyRecord, PlanPreview } from '../bridge/commands';
import { error_code, error_message } from '../bridge/error_text';
import { GatewayApi } from '../bridge/gateway_api';
import { local_call } from '../bridge/invoke';
import { use_feedback } from '../feedback/FeedbackToastProvider';
import { is_model_import_agent, is_terminal_agent, type DialogModel } from '../models/model_classification';
import { cli_failed } from '../workspace/version_display';
import {
  ALL_MODELS,
  choice_of,
  dedupe_keys,
  default_model_of,
  is_codex_agent,
  is_selectable_key,
  kept_key_choice,
  model_title_name,
  preview_payload,
  shows_model_step,
  visible_models,
  without_key,
  type Capabilities,
  type Series,
} from './connection_rules';
import { KeyStep } from './KeyStep';
import { list_active_keys } from './key_listing';
import { DialogFailure, load_dialog_models, type ModelCalls } from './model_loading';
import { ModelStep } from './ModelStep';
import { SuccessView } from './SuccessView';

export interface ConnectionAgent {
  id: AgentId;
  name: string;
  action: 'connect' | 'switchModel';
}

export interface ConnectionDialogProps {
  agent: ConnectionAgent | null;
  detection: AgentStatus | undefined;
  onClose: () => void;
  onComplete: () => void;
}

type Step = 'key' | 'model';

// What a confirm connects besides the ids: the models on offer and their levels.
interface ConfirmContext {
  visible: readonly DialogModel[];
  capabilities: Capabilities;
  effective_effort: string;
}

const model_calls: ModelCalls = {
  models: (key) => GatewayApi.models(key),
  codexModels: () => GatewayApi.codexModels(),
  publicModels: () => GatewayApi.publicModels(),
  codex_capabilities: (entries) => local_call<CodexCapabilitiesAnswer>('codex_capabilities', { entries }),
};

const list_keys = () => list_active_keys((pageNo, pageSize, status) => GatewayApi.keys(pageNo, pageSize, status));

export function ConnectionDialog({ agent, detection, onClose, onComplete }: ConnectionDialogProps) {
  const { t } = useTranslation();
  const show_toast = use_feedback();

  const [step, set_step] = useState<Step>('key');
  const [keys, set_keys] = useState<KeyRecord[]>([]);
  const [selected_key_id, set_selected_key_id] = useState('');
  const [models, set_models] = useState<DialogModel[]>([]);
  const [codex_catalog_ids, set_codex_catalog_ids] = useState<ReadonlySet<string>>(new Set());
  const [series, set_series] = useState<Series>('gpt');
  const [model_choice, set_model_choice] = useState('');
  const [capabilities, set_capabilities] = useState<Capabilities>({});
  const [effort_choice, set_effort_choice] = useState('');
  const [preserve_login, set_preserve_login] = useState(false);
  const [protocol, set_protocol] = useState('openai-completions');
  const [keys_loading, set_keys_loading] = useState(false);
  const [models_loading, set_models_loading] = useState(false);
  const [error_text, set_error_text] = useState('');
  const [apply_result, set_apply_result] = useState<ApplyResult | null>(null);
  const [busy, set_busy_shown] = useState(false);

  // Synchronous guards: a second click lands before the busy controls are drawn.
  const busy_ref = useRef(false);
  const models_running = useRef(false);
  const confirm_running = useRef(false);
  const opening = useRef(false);
  const key_run = useRef(0);
  const detection_ref = useRef(detection);
  detection_ref.current = detection;

  const set_busy = (value: boolean) => {
    busy_ref.current = value;
    set_busy_shown(value);
  };

  const selectable_keys = keys.filter(is_selectable_key);
  const selected_key = selectable_keys.find((key) => key.apiKeyId === selected_key_id);
  const plain_key = selected_key?.plainApiKey;
  const show_error = (value: string) => set_error_text(without_key(value, plain_key));

  const reset_dialog = () => {
    const d = detection_ref.current;
    set_step('key');
    set_keys([]);
    set_selected_key_id('');
    set_models([]);
    set_codex_catalog_ids(new Set());
    set_series('gpt');
    set_model_choice('');
    set_capabilities({});
    set_effort_choice('');
    set_preserve_login(d?.codexLoginAvailable === true);
    set_protocol(typeof d?.configuredProtocol === 'string' && d.configuredProtocol !== '' ? d.configuredProtocol : 'openai-completions');
    set_keys_loading(false);
    set_models_loading(false);
    set_error_text('');
    set_apply_result(null);
  };

  const load_keys = async () => {
    key_run.current += 1;
    const run = key_run.current;
    set_keys_loading(true);
    set_error_text('');
    try {
      const listed = dedupe_keys(await list_keys());
      if (key_run.current !== run) return;
      set_keys(listed);
      set_selected_key_id((previous) => kept_key_choice(listed, previous));
      if (!listed.some(is_selectable_key)) set_error_text(t('noSelectableKeys'));
    } catch (failure) {
      if (key_run.current === run) set_error_text(error_message(failure));
    } finally {
      if (key_run.current === run) set_keys_loading(false);
    }
  };

  // Every opening starts afresh; a listing still running for the agent before is dropped.
  useLayoutEffect(() => {
    reset_dialog();
    if (agent) void load_keys();
    return () => {
      key_run.current += 1;
    };
  }, [agent]);

  const confirm_connection = async (ids: readonly string[], context: ConfirmContext) => {
    const d = detection_ref.current;
    const model = default_model_of(ids, d?.configuredModel);
    if (!agent || model === null || !plain_key || confirm_running.current) return;
    if (agent.id === 'claude-desktop' && ids.some((id) => !context.visible.some((m) => m.id === id))) return;
    confirm_running.current = true;
    set_busy(true);
    set_error_text('');
    let plan_id: string | null = null;
    try {
      const fresh = await local_call<AgentStatus>('detect', { agentId: agent.id });
      if (fresh.available !== true) {
        show_error(cli_failed(fresh) ? t('errors.cliUnavailable') : t('installAgentFirst', { agent: agent.name }));
        return;
      }
      if (is_codex_agent(agent.id) && (fresh.codexLoginAvailable === true) !== (d?.codexLoginAvailable === true)) {
        show_error(t('errors.codexLoginChanged'));
        return;
      }
      const payload = preview_payload({
        agent: agent.id,
        api_key: plain_key,
        model,
        models: ids,
        preserve_login,
        capabilities: context.capabilities,
        effective_effort: context.effective_effort,
        protocol,
        visible: context.visible,
      });
      const preview = await local_call<PlanPreview>('connection_preview', payload);
      if (typeof preview.planId === 'string' && preview.planId !== '') plan_id = preview.planId;
      if (Array.isArray(preview.changes) && preview.changes.length === 0) {
        show_toast(t('noChanges'), 'info');
        onComplete();
        return;
      }
      set_apply_result(await local_call<ApplyResult>('connection_apply', { planId: plan_id }));
    } catch (failure) {
      show_error(error_code(failure) === 'agent_not_found' ? t('installAgentFirst', { agent: agent.name }) : error_message(failure));
    } finally {
      // The plan goes on every road: after a failed apply, after an empty preview,
      // and after a successful apply, which has used it already.
      if (plan_id !== null) local_call('connection_cancel', { planId: plan_id }).catch(() => {});
      confirm_running.current = false;
      set_busy(false);
    }
  };

  const load_models = async () => {
    if (models_running.current) return;
    if (!agent || !plain_key) {
      set_error_text(t('noSelectableKeys'));
      return;
    }
    models_running.current = true;
    set_models_loading(true);
    set_busy(true);
    set_error_text('');
    try {
      const loaded = await load_dialog_models(agent.id, detection_ref.current, plain_key, model_calls);
      set_capabilities(loaded.capabilities);
      set_effort_choice('');
      set_codex_catalog_ids(loaded.codex_catalog_ids);
      set_models(loaded.models);
      set_series(loaded.series);
      set_model_choice(ALL_MODELS);
      if (!shows_model_step(agent.id, agent.action)) {
        if (loaded.models.length === 0) throw new DialogFailure('noModels');
        await confirm_connection(
          loaded.models.map((m) => m.id),
          { visible: loaded.models, capabilities: loaded.capabilities, effective_effort: '' },
        );
        return;
      }
      set_step('model');
    } catch (failure) {
      show_error(failure instanceof DialogFailure ? t(failure.key) : error_message(failure));
    } finally {
      models_running.current = false;
      set_models_loading(false);
      set_busy(false);
    }
  };

  const open_agent = async () => {
    if (!agent || opening.current) return;
    opening.current = true;
    try {
      await local_call('agent_launch', { agentId: agent.id });
      show_toast(is_terminal_agent(agent.id) ? t('terminalOpened') : t('agentOpened'), 'success');
      onComplete();
    } catch (failure) {
      show_error(error_message(failure));
    } finally {
      opening.current = false;
    }
  };

  const close_dialog = () => {
    if (busy_ref.current) return;
    key_run.current += 1;
    const applied = apply_result !== null;
    reset_dialog();
    if (applied) onComplete();
    else onClose();
  };

  if (agent === null) return null;

  const d = detection;
  const visible = visible_models(agent.id, models, series);
  const choice = choice_of({
    agent: agent.id,
    visible,
    model_choice,
    capabilities,
    effort_choice,
    configured_model: d?.configuredModel,
    configured_effort: d?.configuredEffort,
  });
  const importing = is_model_import_agent(agent.id);
  const in_model_step = step === 'model';

  if (apply_result !== null) {
    const can_open = d ? (typeof d.available === 'boolean' ? d.available : d.desktopInstalled || d.cliInstalled) : false;
    return (
      <Dialog open onClose={close_dialog} maxWidth="sm" aria-labelledby="connection-success-title">
        <SuccessView
          agent={agent}
          restart_required={apply_result.restartRequired === true}
          error_text={error_text}
          can_open={can_open}
          on_done={close_dialog}
          on_open={() => void open_agent()}
        />
      </Dialog>
    );
  }

  const title = t('selectAgentModelTitle', { agent: in_model_step ? model_title_name(agent.id, agent.name) : agent.name });
  return (
    <Dialog open onClose={close_dialog} maxWidth={in_model_step ? 'xs' : 'sm'} aria-labelledby="connection-dialog-title">
      <DialogTitle className="connection-dialog-heading" component="div">
        <h2 className="connection-dialog-title" id="connection-dialog-title">
          {title}
        </h2>
        <IconButton className="connection-dialog-close" aria-label={t('close')} disabled={busy} onClick={close_dialog} size="small">
          <X size={18} />
        </IconButton>
        <div className="connection-step-indicator">
          <span className={in_model_step ? undefined : 'active'}>{t('connectionStepKey')}</span>
          <span className="connection-step-separator" aria-hidden="true" />
          <span className={in_model_step ? 'active' : undefined}>{t('connectionStepModel')}</span>
        </div>
      </DialogTitle>
      {(busy || keys_loading || models_loading) && <LinearProgress className="connection-progress" />}
      <DialogContent className={is_codex_agent(agent.id) && in_model_step ? 'codex-model-step' : undefined}>
        {error_text !== '' && (
          <Alert severity="error" className="connection-error">
            {error_text}
          </Alert>
        )}
        {in_model_step ? (
          <ModelStep
            agent={agent}
            detection={d}
            busy={busy}
            selected_key={selected_key}
            models={models}
            visible={visible}
            series={series}
            choice={choice}
            protocol={protocol}
            preserve_login={preserve_login}
            codex_catalog_ids={codex_catalog_ids}
            on_change_key={() => {
              set_models([]);
              set_step('key');
            }}
            on_series={(next) => {
              if (next === series) return;
              set_series(next);
              set_model_choice(ALL_MODELS);
              set_effort_choice('');
              set_error_text('');
            }}
            on_protocol={set_protocol}
            on_model={(value) => {
              set_model_choice(value);
              set_effort_choice('');
            }}
            on_effort={set_effort_choice}
            on_preserve_login={set_preserve_login}
          />
        ) : (
          <KeyStep
            keys={keys}
            loading={keys_loading}
            busy={busy}
            selected_key_id={selected_key_id}
            on_select={set_selected_key_id}
            on_refresh={() => void load_keys()}
          />
        )}
      </DialogContent>
      <DialogActions>
        <Button onClick={close_dialog} disabled={busy}>
          {t('cancel')}
        </Button>
        {in_model_step ? (
          <Button
            variant="contained"
            disabled={busy || models_loading || choice.selected_ids.length === 0 || choice.too_many}
            onClick={() =>
              void confirm_connection(choice.selected_ids, { visible, capabilities, effective_effort: choice.effective_effort })
            }
          >
            {importing ? t('confirmModelImport') : t('confirmConnect')}
          </Button>
        ) : (
          <Button variant="contained" disabled={busy || keys_loading || !selected_key} onClick={() => void load_models()}>
            {t('next')}
          </Button>
        )}
      </DialogActions>
    </Dialog>
  );
}
