// Which of the models a key reaches each agent may be connected to, and how they
// are grouped into families. Pure: plain values in, plain values out.
import claude_desktop_rules from '../../../config/claude_desktop_model_rules.json';
import type { AgentId, ModelEntry } from '../bridge/commands';

export type ModelFamily = 'domestic' | 'claude' | 'gpt' | 'other';

// One entry of the gateway's `models` answer; every other member is carried along.
export interface GatewayModel {
  id: string;
  display_name?: unknown;
  provider?: unknown;
  owned_by?: unknown;
  input_mode?: unknown;
  supported_reasoning_levels?: unknown;
  default_reasoning_level?: unknown;
  [member: string]: unknown;
}

export interface DialogModel extends GatewayModel {
  display_name: string;
  provider: string;
  owned_by: string;
}

export interface PublicCatalogueEntry extends ModelEntry {
  provider?: unknown;
  inputMode?: unknown;
  modelCapabilities?: unknown;
}

export interface CodexCatalogueEntry extends ModelEntry {
  provider?: unknown;
  inputMode?: unknown;
  supportedReasoningLevels?: unknown;
  defaultReasoningLevel?: unknown;
}

interface StatusLike {
  configuredModel?: string | null;
  configuredModelLabel?: string | null;
}

const non_text_input_modes = /^(image|video|audio|embedding|rerank|tts|transcription)$/i;
const non_text_id_tokens =
  /(?:^|[-_/])(?:embedding[s]?|rerank(?:er)?|tts|whisper|dall-e|image|moderation|transcribe|realtime)(?:$|[-_/])/i;
export const domestic_model_pattern = new RegExp(
  'deep[\\s_-]?seek|深度求索|kimi|moonshot|月之暗面|glm|zhipu|智谱|z\\.ai|' +
    'qwen|tong[\\s_-]?yi|千问|通义|doubao|豆包|seed[-_ ]|minimax|海螺|mimo|baichuan|百川|ernie|hunyuan|混元|wenxin|文心|spark|星火|stepfun|阶跃',
  'i',
);
const claude_by_name = /claude|sonnet|haiku|opus|fable/i;
const gpt_by_name = /gpt|codex|(?:^|[\s/])o[134](?:[-_\s]|$)/i;
const claude_by_maker = /anthropic|claude/i;
export const kimi_model_pattern = /kimi|moonshot|月之暗面/i;

// The same two pattern texts the native side checks every Claude Desktop model with,
// from the one data file both build from.
export const claude_desktop_model_rules = {
  accepted: new RegExp(claude_desktop_rules.accepted),
  rejected: new RegExp(claude_desktop_rules.rejected),
};

export function trim_text(value: unknown): string {
  return typeof value === 'string' ? value.trim() : '';
}

const text_or_empty = (value: unknown) => (typeof value === 'string' ? value : '');

export function is_model_import_agent(id: string): boolean {
  return id === 'workbuddy' || id === 'deepseek-harness';
}

export function is_terminal_agent(id: string): boolean {
  return id === 'claude-cli' || id === 'codex-cli' || id === 'kimi-code';
}

export function agent_family(id: string): 'claude' | 'gpt' {
  return id.includes('claude') ? 'claude' : 'gpt';
}

export function is_text_model(id: string, input_mode: string): boolean {
  if (input_mode !== '' && non_text_input_modes.test(input_mode)) return false;
  return !non_text_id_tokens.test(id);
}

export function model_family(model: { id: string; display_name?: unknown; provider?: unknown; owned_by?: unknown }): ModelFamily {
  const name = `${model.id} ${text_or_empty(model.display_name)}`;
  if (domestic_model_pattern.test(name)) return 'domestic';
  if (claude_by_name.test(name)) return 'claude';
  if (gpt_by_name.test(name)) return 'gpt';
  const maker = `${text_or_empty(model.provider)} ${text_or_empty(model.owned_by)}`;
  if (domestic_model_pattern.test(maker)) return 'domestic';
  if (claude_by_maker.test(maker)) return 'claude';
  return 'other';
}

export function is_claude_desktop_model(id: string): boolean {
  const name = id.toLowerCase();
  return claude_desktop_model_rules.accepted.test(name) && !claude_desktop_model_rules.rejected.test(name);
}

export function agent_model_family(agent: string, model: Parameters<typeof model_family>[0]): ModelFamily {
  if (agent !== 'claude-desktop') return model_family(model);
  return is_claude_desktop_model(model.id) && model_family(model) !== 'domestic' ? 'claude' : 'other';
}

function last_with_code<T extends { modelCode: string }>(catalogue: readonly T[], id: string): T | undefined {
  let found: T | undefined;
  for (const entry of catalogue) if (entry.modelCode === id) found = entry;
  return found;
}

function capability_codes(entry: PublicCatalogueEntry | undefined): string[] {
  if (!entry || entry.modelCapabilities === undefined || entry.modelCapabilities === null) return [''];
  return String(entry.modelCapabilities).split(',').map((code) => code.trim());
}

function kept(agent: AgentId, model: DialogModel, own_owned_by: string): boolean {
  if (is_model_import_agent(agent)) return true;
  if (agent === 'kimi-code') {
    return kimi_model_pattern.test([model.id, model.display_name, model.provider, own_owned_by].join(' '));
  }
  const family = agent_model_family(agent, model);
  return family === agent_family(agent) || family === 'domestic';
}

export function classify_gateway_models(
  agent: AgentId,
  status: StatusLike | null | undefined,
  entries: readonly GatewayModel[],
  public_catalogue: readonly PublicCatalogueEntry[],
  codex_catalogue: readonly CodexCatalogueEntry[],
): DialogModel[] {
  const models: DialogModel[] = [];
  const seen = new Set<string>();
  for (const entry of entries) {
    if (typeof entry.id !== 'string') continue;
    const public_entry = last_with_code(public_catalogue, entry.id);
    const catalogue_entry = public_entry ?? last_with_code(codex_catalogue, entry.id);
    const input_mode = trim_text(entry.input_mode) || trim_text(catalogue_entry?.inputMode);
    const codes = capability_codes(public_entry);
    if (is_model_import_agent(agent) && !codes.every((code) => code === '1')) continue;
    if (codes.every((code) => code === '2' || code === '3')) continue;
    if (entry.id.trim() === '' || !is_text_model(entry.id, input_mode)) continue;

    const name = trim_text(entry.display_name);
    const configured_label =
      agent === 'claude-desktop' && status && entry.id === status.configuredModel ? trim_text(status.configuredModelLabel) : '';
    const display_name =
      name !== '' && name !== entry.id ? name : trim_text(catalogue_entry?.modelName) || configured_label || name;
    const model: DialogModel = {
      ...entry,
      display_name,
      provider: trim_text(entry.provider) || trim_text(catalogue_entry?.provider),
      owned_by: trim_text(entry.owned_by),
    };
    if (!kept(agent, model, text_or_empty(entry.owned_by)) || seen.has(entry.id)) continue;
    seen.add(entry.id);
    models.push(model);
  }
  return models;
}
