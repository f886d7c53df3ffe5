// The connection dialog's own rules: which keys can be used and how they are shown,
// which models the choice names, the series the model step starts on, the effort
// that is sent, and the preview request itself. Pure: plain values in and out.
import type { AgentId, KeyRecord, ReasoningLevels } from '../bridge/commands';
import {
  agent_family,
  agent_model_family,
  is_model_import_agent,
  trim_text,
  type DialogModel,
  type ModelFamily,
} from '../models/model_classification';

export type Series = 'claude' | 'gpt' | 'domestic';
export type HarnessProtocol = 'openai-completions' | 'openai-responses' | 'anthropic-messages';

export const max_connection_models = 128;
export const ALL_MODELS = '__all_models__';
export const NO_MODELS = '__no_models__';
const KEY_BULLETS = '••••••••';

export const harness_protocols: ReadonlyArray<{ id: HarnessProtocol; label: string }> = [
  { id: 'openai-completions', label: 'OpenAI Chat Completions' },
  { id: 'openai-responses', label: 'OpenAI Responses' },
  { id: 'anthropic-messages', label: 'Anthropic Messages' },
];

export type Capabilities = Record<string, ReasoningLevels | null | undefined>;

export const is_claude_agent = (id: string) => id.includes('claude');
export const is_codex_agent = (id: string) => id.includes('codex');

export function shows_model_step(id: AgentId, action: 'connect' | 'switchModel'): boolean {
  return action === 'switchModel' || id !== 'kimi-code';
}

export function model_title_name(id: AgentId, name: string): string {
  if (id === 'kimi-code') return 'Kimi';
  return is_codex_agent(id) ? 'ChatGPT' : name;
}

// ---- keys ----

export function masked_key_label(key: Pick<KeyRecord, 'keyPrefix'>): string {
  const prefix = trim_text(key.keyPrefix);
  return prefix === '' ? KEY_BULLETS : prefix + KEY_BULLETS;
}

export function is_selectable_key(key: Pick<KeyRecord, 'status' | 'plainApiKey'>): boolean {
  return key.status === 'active' && typeof key.plainApiKey === 'string' && key.plainApiKey.trim() !== '';
}

// One record per key: the place of its first listing, the fields of its last.
export function dedupe_keys(records: readonly KeyRecord[]): KeyRecord[] {
  const by_id = new Map<string, KeyRecord>();
  for (const record of records) by_id.set(record.apiKeyId, record);
  return [...by_id.values()];
}

// The previous choice while it is still usable, else the only usable key.
export function kept_key_choice(keys: readonly KeyRecord[], previous: string): string {
  const selectable = keys.filter(is_selectable_key);
  if (previous !== '' && selectable.some((key) => key.apiKeyId === previous)) return previous;
  return selectable.length === 1 ? selectable[0].apiKeyId : '';
}

// ---- models ----

export function starting_series(agent: AgentId, configured_model: string | null | undefined, kept: readonly DialogModel[]): Series {
  const own = agent_family(agent);
  if (agent === 'claude-desktop' || kept.length === 0) return own;
  const configured = kept.find((model) => model.id === configured_model);
  const family: ModelFamily = configured ? agent_model_family(agent, configured) : 'other';
  if (family === 'domestic' || family === own) return family;
  return kept.some((model) => agent_model_family(agent, model) === own) ? own : 'domestic';
}

export const model_label = (model: Pick<DialogModel, 'id' | 'display_name'>) => model.display_name || model.id;

export function visible_models(agent: AgentId, models: readonly DialogModel[], series: Series): DialogModel[] {
  if (agent === 'kimi-code' || is_model_import_agent(agent)) return [...models];
  return models.filter((model) => agent_model_family(agent, model) === series);
}

export interface SeriesCard {
  series: Series;
  name_key: 'claudeSeries' | 'gptSeries' | 'domesticSeries';
  // Either model names joined, or the key of the card's standing text.
  body: { names: string } | { key: 'claudeSeriesBody' | 'gptSeriesBody' | 'domesticSeriesBody' };
}

function series_body(agent: AgentId, models: readonly DialogModel[], family: Series): SeriesCard['body'] {
  const names = models
    .filter((model) => agent_model_family(agent, model) === family)
    .slice(0, 4)
    .map(model_label);
  if (names.length > 0) return { names: names.join(' · ') };
  return { key: family === 'domestic' ? 'domesticSeriesBody' : family === 'claude' ? 'claudeSeriesBody' : 'gptSeriesBody' };
}

export function series_cards(agent: AgentId, models: readonly DialogModel[]): SeriesCard[] {
  if (is_claude_agent(agent)) {
    return [
      { series: 'claude', name_key: 'claudeSeries', body: series_body(agent, models, 'claude') },
      { series: 'domestic', name_key: 'domesticSeries', body: series_body(agent, models, 'domestic') },
    ];
  }
  return [
    { series: 'gpt', name_key: 'gptSeries', body: series_body(agent, models, 'gpt') },
    { series: 'domestic', name_key: 'domesticSeries', body: { key: 'domesticSeriesBody' } },
  ];
}

export function shows_series_choice(agent: AgentId): boolean {
  return agent !== 'kimi-code' && agent !== 'claude-desktop' && !is_model_import_agent(agent);
}

// ---- the choice ----

export interface ChoiceInput {
  agent: AgentId;
  visible: readonly DialogModel[];
  model_choice: string;
  capabilities: Capabilities;
  effort_choice: string;
  configured_model: string | null | undefined;
  configured_effort: string | null | undefined;
}

export interface Choice {
  effective_choice: string;
  selected_ids: string[];
  too_many: boolean;
  default_model: string | null;
  effort_entry: ReasoningLevels | null;
  effective_effort: string;
}

export function default_model_of(ids: readonly string[], configured_model: string | null | undefined): string | null {
  if (typeof configured_model === 'string' && ids.includes(configured_model)) return configured_model;
  return ids[0] ?? null;
}

function levels_of(entry: ReasoningLevels | null): string[] {
  return entry && Array.isArray(entry.levels) ? entry.levels : [];
}

export function choice_of(input: ChoiceInput): Choice {
  const effective_choice = input.visible.length > 0 ? input.model_choice : NO_MODELS;
  const selected_ids =
    effective_choice === ALL_MODELS
      ? input.visible.map((model) => model.id)
      : input.visible.filter((model) => model.id === effective_choice).map((model) => model.id);
  const default_model = default_model_of(selected_ids, input.configured_model);
  const effort_entry = is_codex_agent(input.agent) && default_model !== null ? (input.capabilities[default_model] ?? null) : null;
  const levels = levels_of(effort_entry);
  const configured_effort = default_model === input.configured_model ? trim_text(input.configured_effort) : '';
  let effective_effort = '';
  if (input.effort_choice !== '' && levels.includes(input.effort_choice)) effective_effort = input.effort_choice;
  else if (configured_effort !== '' && levels.includes(configured_effort)) effective_effort = configured_effort;
  else if (effort_entry) effective_effort = trim_text(effort_entry.default);
  return {
    effective_choice,
    selected_ids,
    too_many: selected_ids.length > max_connection_models,
    default_model,
    effort_entry,
    effective_effort,
  };
}

export function shows_domestic_note(agent: AgentId, series: Series, selected_ids: readonly string[], codex_catalog_ids: ReadonlySet<string>): boolean {
  return is_codex_agent(agent) && series === 'domestic' && selected_ids.some((id) => !codex_catalog_ids.has(id));
}

// ---- the preview request ----

export interface PreviewInput {
  agent: AgentId;
  api_key: string;
  model: string;
  models: readonly string[];
  preserve_login: boolean;
  capabilities: Capabilities;
  effective_effort: string;
  protocol: string;
  visible: readonly DialogModel[];
}

// Members in a fixed order; never a `home`: the agent's own home is the one connected.
export function preview_payload(input: PreviewInput): Record<string, unknown> {
  const payload: Record<string, unknown> = {
    agentId: input.agent,
    apiKey: input.api_key,
    model: input.model,
    models: [...input.models],
  };
  if (is_codex_agent(input.agent)) {
    payload.preserveCodexLogin = input.preserve_login;
    payload.reasoning = Object.fromEntries(input.models.map((id) => [id, input.capabilities[id] ?? null]));
    if (input.effective_effort !== '') payload.reasoningEffort = input.effective_effort;
  }
  if (input.agent === 'deepseek-harness') payload.protocol = input.protocol;
  if (input.agent === 'claude-desktop' || input.agent === 'deepseek-harness') {
    const chosen = new Set(input.models);
    payload.modelLabels = Object.fromEntries(
      input.visible.filter((model) => chosen.has(model.id)).map((model) => [model.id, model_label(model)]),
    );
  }
  return payload;
}

// A text shown in the dialog never carries the key it was made with.
export function without_key(text: string, key: string | undefined): string {
  return key && key.trim() !== '' ? text.split(key).join('[REDACTED]') : text;
}
