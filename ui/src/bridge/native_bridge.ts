// The page's view of the bridge that the desktop shell injects as window.__TAVRO__.
export interface TavroChannel<T = unknown> {
  onmessage: (message: T) => void;
}

export interface InvokeOptions {
  headers?: Record<string, string>;
}

export interface TavroBridge {
  invoke<T = unknown>(command: string, args?: unknown, options?: InvokeOptions): Promise<T>;
  Channel: new <T = unknown>() => TavroChannel<T>;
  isDesktop: boolean;
}

declare global {
  interface Window {
    __TAVRO__?: TavroBridge;
  }
}

// Read once when the script loads: outside the shell no native command is ever sent.
export const in_desktop_shell: boolean = typeof window !== 'undefined' && window.__TAVRO__?.isDesktop === true;

export function native_bridge(): TavroBridge {
  const bridge = window.__TAVRO__;
  if (!bridge) throw new Error('The desktop bridge is not available');
  return bridge;
}
