// Loads what the model step offers for one key: the key's models, the catalogues
// the agent needs, classified for the agent, and for the Codex agents the
// reasoning levels of each kept model.
import type { AgentId, AgentStatus, CodexCapabilitiesAnswer, ModelsAnswer } from '../bridge/commands';
import {
  classify_gateway_models,
  is_model_import_agent,
  type CodexCatalogueEntry,
  type DialogModel,
  type GatewayModel,
  type PublicCatalogueEntry,
} from '../models/model_classification';
import { is_codex_agent, starting_series, type Capabilities, type Series } from './connection_rules';

// A failure that the dialog tells in its own words (a dictionary key).
export class DialogFailure extends Error {
  constructor(readonly key: string) {
    super(key);
  }
}

export interface CapabilityEntry {
  id: string;
  levels?: unknown;
  default?: unknown;
}

export interface ModelCalls {
  models: (key: string) => Promise<ModelsAnswer>;
  codexModels: () => Promise<CodexCatalogueEntry[]>;
  publicModels: () => Promise<PublicCatalogueEntry[]>;
  codex_capabilities: (entries: CapabilityEntry[]) => Promise<CodexCapabilitiesAnswer>;
}

export interface LoadedModels {
  models: DialogModel[];
  codex_catalog_ids: Set<string>;
  capabilities: Capabilities;
  series: Series;
}

const needs_public_catalogue = (agent: AgentId) => agent === 'claude-desktop' || is_model_import_agent(agent);
const present = (value: unknown) => value !== undefined && value !== null;

function codex_entry(catalogue: readonly CodexCatalogueEntry[], id: string): CodexCatalogueEntry | undefined {
  let found: CodexCatalogueEntry | undefined;
  for (const entry of catalogue) if (entry.modelCode === id) found = entry;
  return found;
}

export function capability_entries(models: readonly DialogModel[], catalogue: readonly CodexCatalogueEntry[]): CapabilityEntry[] {
  return models.map((model) => {
    const listed = codex_entry(catalogue, model.id);
    const levels = present(model.supported_reasoning_levels) ? model.supported_reasoning_levels : listed?.supportedReasoningLevels;
    const fallback = present(model.default_reasoning_level) ? model.default_reasoning_level : listed?.defaultReasoningLevel;
    const entry: CapabilityEntry = { id: model.id };
    if (present(levels)) entry.levels = levels;
    if (present(fallback)) entry.default = fallback;
    return entry;
  });
}

function catalogue_list<T>(answer: unknown): T[] {
  return Array.isArray(answer) ? (answer as T[]) : [];
}

export async function load_dialog_models(
  agent: AgentId,
  detection: Pick<AgentStatus, 'configuredModel' | 'configuredModelLabel'> | undefined,
  key: string,
  calls: ModelCalls,
): Promise<LoadedModels> {
  // A Codex catalogue that fails leaves the names to the key's own list; the
  // categories of the public one decide what the import agents may take.
  const [answer, codex_catalogue, public_catalogue] = await Promise.all([
    calls.models(key),
    is_codex_agent(agent) ? calls.codexModels().then(catalogue_list<CodexCatalogueEntry>, () => []) : Promise.resolve([]),
    needs_public_catalogue(agent)
      ? calls.publicModels().then(catalogue_list<PublicCatalogueEntry>, () => {
          if (is_model_import_agent(agent)) throw new DialogFailure('publicCatalogFailed');
          return [];
        })
      : Promise.resolve([]),
  ]);
  const entries = catalogue_list<GatewayModel>(answer?.data);
  const models = classify_gateway_models(agent, detection, entries, public_catalogue, codex_catalogue);
  let capabilities: Capabilities = {};
  if (is_codex_agent(agent)) capabilities = await calls.codex_capabilities(capability_entries(models, codex_catalogue));
  return {
    models,
    codex_catalog_ids: new Set(codex_catalogue.map((entry) => entry.modelCode)),
    capabilities: capabilities ?? {},
    series: starting_series(agent, detection?.configuredModel, models),
  };
}
