// The page's view of the native bridge that the desktop shell injects.
export interface TavroChannel<T = unknown> {
  onmessage: (message: T) => void;
}

export interface TavroBridge {
  invoke<T = unknown>(command: string, args?: unknown, options?: { headers?: Record<string, string> }): Promise<T>;
  Channel: new <T = unknown>() => TavroChannel<T>;
  isDesktop: boolean;
}

declare global {
  interface Window {
    __TAVRO__?: TavroBridge;
  }
}

export function inDesktopShell(): boolean {
  return window.__TAVRO__?.isDesktop === true;
}
