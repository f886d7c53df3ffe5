// How the screens reach the native commands. No wrapper retries, translates or
// wraps a rejection: callers get exactly what the native side (or the page's own
// refusal outside the shell) produced, and turn it into words with error_message.
import { text } from '../i18n/language';
import { alliance_path, site_origin } from '../site';
import type { CommandName, LocalOperation, SessionRestoreAnswer, WebsiteDestination } from './commands';
import { in_desktop_shell, native_bridge, type InvokeOptions } from './native_bridge';

export const SESSION_EXPIRED_EVENT = 'tavro:session-expired';

function requires_desktop(): Error {
  return new Error(text('requiresDesktop'));
}

function rejection_text(rejection: unknown): unknown {
  return rejection instanceof Error ? rejection.message : rejection;
}

function announces_expiry(rejection: unknown): boolean {
  const value = rejection_text(rejection);
  if (typeof value !== 'string') return false;
  try {
    const parsed: unknown = JSON.parse(value);
    return typeof parsed === 'object' && parsed !== null && (parsed as { sessionExpired?: unknown }).sessionExpired === true;
  } catch {
    return false; // a text that is no JSON is passed over silently
  }
}

export async function invoke_command<T = unknown>(command: CommandName, args?: unknown, options?: InvokeOptions): Promise<T> {
  if (!in_desktop_shell) throw requires_desktop();
  try {
    return await native_bridge().invoke<T>(command, args, options);
  } catch (rejection) {
    // The handlers run before the caller's own handling of the same rejection.
    if (announces_expiry(rejection)) window.dispatchEvent(new Event(SESSION_EXPIRED_EVENT));
    throw rejection;
  }
}

export function gateway_call<T = unknown>(operation: string, payload?: unknown, modelKey?: string): Promise<T> {
  const args: Record<string, unknown> = { operation, payload: payload === undefined ? {} : payload };
  if (modelKey !== undefined) args.modelKey = modelKey;
  return invoke_command<T>('gateway_request', args);
}

// Local rejections are plain texts that never carry an expiry: they bypass it.
export async function local_call<T = unknown>(operation: LocalOperation, payload?: Record<string, unknown>): Promise<T> {
  if (!in_desktop_shell) throw requires_desktop();
  return native_bridge().invoke<T>('local_command', { operation, payload: payload ?? {} });
}

// Outside the shell there is no saved session to restore.
export async function session_restore_call(): Promise<SessionRestoreAnswer> {
  if (!in_desktop_shell) return null;
  return native_bridge().invoke<SessionRestoreAnswer>('session_restore', {});
}

const site_paths: Record<WebsiteDestination, () => string> = {
  home: () => '',
  login: () => '/login',
  register: () => '/register',
  'forgot-password': () => '/forgot-password',
  'privacy-en': () => '/en/privacy-policy',
  'privacy-zh': () => '/zh/privacy-policy',
  recharge: () => '/console/billing/recharge',
  alliance: () => alliance_path,
};

export function site_address(destination: WebsiteDestination): string {
  return site_origin + site_paths[destination]();
}

export async function open_site(destination: WebsiteDestination = 'home'): Promise<void> {
  if (in_desktop_shell) {
    await native_bridge().invoke('open_website', { destination });
    return;
  }
  window.open(site_address(destination), '_blank', 'noopener,noreferrer');
}
