// The ten native commands and the shapes of their answers, as the page relies on
// them. Members the page never reads are left out; answers may carry more.

export type CommandName =
  | 'open_website'
  | 'local_command'
  | 'gateway_request'
  | 'session_restore'
  | 'select_directory'
  | 'app_update_check'
  | 'app_update_download'
  | 'app_update_install'
  | 'app_update_manual'
  | 'create_ticket_with_attachments';

export type AgentId =
  | 'codex-cli'
  | 'codex-desktop'
  | 'claude-cli'
  | 'claude-desktop'
  | 'kimi-code'
  | 'workbuddy'
  | 'deepseek-harness';

export type LocalOperation =
  | 'detect'
  | 'agent_launch'
  | 'agent_download'
  | 'agent_diagnose'
  | 'agent_disconnect'
  | 'agent_latest_version'
  | 'backups_list'
  | 'connection_preview'
  | 'connection_apply'
  | 'connection_cancel'
  | 'connection_restore'
  | 'history_preview'
  | 'history_apply'
  | 'history_restore'
  | 'codex_capabilities';

export type WebsiteDestination =
  | 'home'
  | 'login'
  | 'register'
  | 'forgot-password'
  | 'privacy-en'
  | 'privacy-zh'
  | 'recharge'
  | 'alliance';

export type UpdateErrorCode =
  | 'updateBusy'
  | 'updateChanged'
  | 'updateNetwork'
  | 'updateSignature'
  | 'updateInstallError'
  | 'updatePermission'
  | 'updateSpace';

// ---- session_restore and the sign-in ----

// The user object of a session: the gateway's own, or the kept members of a saved one.
export interface SessionUser {
  userId: string;
  email: string;
  nickname?: string | null;
  personalAccountEnabled?: boolean | null;
  status?: number | string | null;
  roleType?: unknown;
  [member: string]: unknown;
}

export type SessionRestoreAnswer = SessionUser | null;

// ---- local_command: detection, versions and the agent's own operations ----

export type VersionSource =
  | 'cli-command'
  | 'electron-package'
  | 'electron-asar'
  | 'windows-store'
  | 'windows-uninstall'
  | 'windows-file';
export type VersionKind = 'application' | 'package' | 'file';
export type VersionStatus =
  | 'ok'
  | 'not_installed'
  | 'unrecognized_output'
  | 'empty_output'
  | 'spawn_failed'
  | 'command_failed'
  | 'timeout'
  | 'read_failed'
  | 'metadata_unavailable';

export interface VersionInfo {
  version: string | null;
  versionSource: VersionSource | null;
  versionKind: VersionKind | null;
  versionTarget: 'cli' | 'desktop' | null;
  versionStatus: VersionStatus | null;
}

export interface AgentStatus extends VersionInfo {
  agentId: AgentId;
  home: string;
  configPath: string;
  available: boolean;
  desktopInstalled: boolean;
  cliInstalled: boolean;
  connected: boolean;
  configuredModel?: string | null;
  configuredEffort?: string | null;
  configuredModelLabel?: string | null;
  configuredProtocol?: string | null;
  incompatibleModel?: string | null;
  codexLoginAvailable?: boolean;
  warnings?: string[];
  restoreBackupId: string | null;
  comparisonVersion?: string | null;
}

export interface LaunchAnswer {
  agentId: AgentId;
  launched: true;
  installPath: string;
}

export interface DownloadAnswer {
  agentId: AgentId;
  url: string;
  opened: true;
}

export interface DiagnosticCheck {
  id: string;
  ok: boolean;
  message: string;
  path?: string;
  variable?: string;
}

export interface DiagnosisAnswer {
  agentId: AgentId;
  home: string;
  ok: boolean;
  checks: DiagnosticCheck[];
  detection: AgentStatus;
}

export interface ReasoningLevels {
  levels: string[];
  default: string | null;
}

export type CodexCapabilitiesAnswer = Record<string, ReasoningLevels | null>;

// ---- local_command: plans, apply, cancel and disconnect ----

export interface MigrationStats {
  scannedFiles: number;
  candidateSessions: number;
  changedFiles: number;
  sqliteRows: number;
  skippedFiles: number;
}

export interface PlanChange {
  path: string;
  kind: string;
  before: string | null;
  after: string | null;
}

export interface PlanPreview {
  planId: string;
  kind: string;
  home: string;
  agentId: AgentId;
  stats: MigrationStats;
  warnings: string[];
  changes: PlanChange[];
}

export interface ApplyResult {
  runId: string;
  backupId: string;
  stats: MigrationStats;
  restartRequired: boolean;
  changedFiles: number;
  warnings: string[];
}

export interface CancelAnswer {
  planId: string;
  cancelled: boolean;
}

export interface RestoreResult {
  backupId: string;
  restored: true;
  restoredCount: number;
  restartRequired: true;
}

export interface RestoreConflict {
  restored: false;
  conflict: {
    backupId: string;
    token: string;
    snapshotPath: string;
    files: string[];
  };
}

export type DisconnectAnswer = RestoreResult | RestoreConflict;

export type LatestVersionAnswer = string | null;

// ---- the self-update ----

export interface UpdateInfo {
  version: string;
  currentVersion: string;
  notes: string | null;
}

export interface DownloadProgress {
  received: number;
  total: number | null;
}

// ---- gateway_request answers the page reads ----

// Amounts and rates arrive as numbers or as strings holding a decimal number.
export type Amount = number | string;

export interface LoginChallenge {
  loginChallengeToken: string;
  email: string;
  expiresInSeconds: number;
}

export interface LoginAnswer {
  status: 'email_verification_required';
  challenge: LoginChallenge;
}

export interface SendCodeAnswer {
  email: string;
  scene: 'login';
  expiresInSeconds: number;
  resendAfterSeconds: number;
}

export interface VerifyCodeAnswer {
  status: 'authenticated';
  session: { user: SessionUser; [member: string]: unknown };
}

export interface KeyRecord {
  apiKeyId: string;
  keyName: string;
  keyPrefix: string;
  status: 'active' | 'disabled';
  plainApiKey?: string;
  [member: string]: unknown;
}

export interface PageOf<T> {
  pageNo: number;
  pageSize: number;
  total: number;
  records: T[];
}

export interface BalanceAnswer {
  totalBalance: Amount;
  availableBalanceAmount: Amount;
  todayCostAmount: Amount;
  monthCostAmount: Amount;
  usagePercent: Amount;
}

export interface ModelEntry {
  modelId: string;
  modelCode: string;
  modelName: string;
  [member: string]: unknown;
}

export interface ModelsAnswer {
  object: 'list';
  data: Array<{ id: string; [member: string]: unknown }>;
}

export type TicketStatus = 'open' | 'closed' | 'replied' | 'processing';

export interface TicketRecord {
  ticketNo: string;
  title: string;
  category: number;
  status: TicketStatus;
  createdAt: string;
  lastMessageAt: string;
}

export interface TicketMessage {
  messageId: string;
  createdAt: string;
  senderType: 'system' | 'admin' | 'user';
  contentMarkdown: string;
}

// An attachment as a ticket lists it; the contract checks only that the list is a list.
export interface TicketAttachment {
  attachmentId?: unknown;
  fileName?: unknown;
  [member: string]: unknown;
}

export interface TicketWithMessages {
  ticket: TicketRecord;
  description: string;
  attachments: TicketAttachment[];
  messages: TicketMessage[];
}

export interface TicketConfigAnswer {
  categories: Array<{ code: number; labelEn: string; [member: string]: unknown }>;
  // How many files one ticket may carry; without it no file can be attached.
  maxCountPerMessage?: unknown;
}

export type TicketPageAnswer = PageOf<TicketRecord>;

export interface TicketCaptchaAnswer {
  captchaId: string;
  imageBase64: string;
}
