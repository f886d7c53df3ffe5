// Detections and answers for the workspace's tests.
import type { Outcome } from './fixtures';

export const user = { userId: 'u-1', email: 'user@example.com', nickname: 'Test User' };

export const card_order = ['claude-desktop', 'codex-desktop', 'claude-cli', 'codex-cli', 'workbuddy', 'deepseek-harness'];

export function detection(agentId: string, extra: Record<string, unknown> = {}) {
  return {
    agentId,
    home: `/home/u/.${agentId}`,
    configPath: `/home/u/.${agentId}/config`,
    available: true,
    desktopInstalled: false,
    cliInstalled: true,
    connected: false,
    configuredModel: null,
    restoreBackupId: null,
    version: '1.0.0',
    versionSource: 'cli-command',
    versionKind: 'application',
    versionTarget: 'cli',
    versionStatus: 'ok',
    ...extra,
  };
}

export const balance = (availableBalanceAmount: unknown) => ({
  ok: { totalBalance: 1, availableBalanceAmount, todayCostAmount: 0, monthCostAmount: 0, usagePercent: 0 },
});

// Every agent installed and not connected, a balance and no newer versions.
export function signed_in_bridge(extra: Record<string, Outcome> = {}): Record<string, Outcome> {
  return {
    session_restore: { ok: user },
    'local_command:detect': { ok: detection('codex-cli') },
    'local_command:agent_latest_version': { ok: null },
    'gateway_request:balance': balance('12.5'),
    ...extra,
  };
}
