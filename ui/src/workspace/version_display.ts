// The version line of an agent card and the notice of a newer published release.
import type { AgentStatus } from '../bridge/commands';

export interface ParsedVersion {
  numbers: number[];
  prerelease?: string;
}

type Detection = Pick<AgentStatus, 'available' | 'version' | 'versionKind' | 'versionTarget' | 'versionStatus' | 'agentId'> & {
  comparisonVersion?: string | null;
};

type Translate = (key: string, values?: Record<string, unknown>) => string;

export function cli_failed(d: Detection | null | undefined): boolean {
  return (
    !!d &&
    d.available === false &&
    d.versionTarget === 'cli' &&
    (d.versionStatus === 'spawn_failed' || d.versionStatus === 'command_failed')
  );
}

export function version_label(d: Detection | null | undefined, busy: boolean, t: Translate): string {
  if (!d) return busy ? t('checkingAgent') : t('agentStatusUnknown');
  if (cli_failed(d)) return t('cliFailed');
  if (d.available === false) return t('notInstalled');
  if (typeof d.version === 'string' && d.version !== '') {
    const key =
      d.versionKind === 'package'
        ? 'installedPackageVersion'
        : d.versionKind === 'file'
          ? 'installedFileVersion'
          : d.agentId === 'deepseek-harness' && d.versionTarget === 'cli'
            ? 'installedCliVersion'
            : 'installedVersion';
    return t(key, { version: d.version });
  }
  if (d.available === true) return t('versionUnavailable');
  return busy ? t('checkingAgent') : t('agentStatusUnknown');
}

const version_form = /^v?(\d+(?:\.\d+){1,3})(?:-([A-Za-z0-9_.-]+))?(?:\+[A-Za-z0-9_.-]+)?$/;

export function parse_agent_version(text: string | null | undefined): ParsedVersion | null {
  if (typeof text !== 'string') return null;
  const match = version_form.exec(text);
  if (!match) return null;
  const numbers = match[1].split('.').map(Number);
  if (!numbers.every((n) => Number.isSafeInteger(n))) return null;
  return match[2] === undefined ? { numbers } : { numbers, prerelease: match[2] };
}

const collator = new Intl.Collator('en', { numeric: true });

export function is_newer_version(d: Detection | null | undefined, latest: string | null | undefined): boolean {
  if (!d || d.available !== true || typeof d.version !== 'string' || d.version === '') return false;
  if (d.versionKind === 'file') return false;
  if (d.versionKind === 'package' && (typeof d.comparisonVersion !== 'string' || d.comparisonVersion === '')) return false;
  const installed = parse_agent_version('comparisonVersion' in d ? d.comparisonVersion : d.version);
  const offered = parse_agent_version(latest);
  if (!installed || !offered) return false;
  const workbuddy = d.agentId === 'workbuddy';
  const positions = workbuddy ? Math.min(installed.numbers.length, offered.numbers.length) : 4;
  for (let i = 0; i < positions; i += 1) {
    const difference = (offered.numbers[i] ?? 0) - (installed.numbers[i] ?? 0);
    if (difference !== 0) return difference > 0;
  }
  if (workbuddy) return false;
  if (installed.prerelease === undefined) return false;
  if (offered.prerelease === undefined) return true;
  return collator.compare(installed.prerelease, offered.prerelease) < 0;
}
