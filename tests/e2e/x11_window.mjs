// The program's window as the X server and a window manager see it, and input
// sent to it the way a user's keyboard and mouse send it (XTEST through
// xdotool), under the private Xvfb display of the test.
import { execFileSync } from 'node:child_process';

// The id of the top-level window with this title.
export function windowId(title) {
  const tree = execFileSync('xwininfo', ['-root', '-tree'], { encoding: 'utf8' });
  const escaped = title.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
  const match = new RegExp(`^\\s*(0x[0-9a-f]+) "${escaped}":`, 'm').exec(tree);
  if (!match) throw new Error(`no window titled ${title}:\n${tree}`);
  return match[1];
}

// The functions that the window offers a window manager (_MOTIF_WM_HINTS): of
// resize, move, minimize, maximize, close. Without the hint every one is offered.
export function offeredFunctions(id) {
  const names = [['resize', 0x2], ['move', 0x4], ['minimize', 0x8], ['maximize', 0x10], ['close', 0x20]];
  const text = execFileSync('xprop', ['-id', id, '_MOTIF_WM_HINTS'], { encoding: 'utf8' });
  const match = /=\s*(0x[0-9a-f]+),\s*(0x[0-9a-f]+)/.exec(text);
  const hasFunctions = match && (Number(match[1]) & 0x1) !== 0;
  if (!hasFunctions) return names.map(([name]) => name);
  const functions = Number(match[2]);
  // With the "all" bit set, the other bits name the functions left out.
  const all = (functions & 0x1) !== 0;
  return names.filter(([, bit]) => ((functions & bit) !== 0) !== all).map(([name]) => name);
}

// The minimum and maximum size of the size hints (WM_NORMAL_HINTS).
export function sizeLimits(id) {
  const text = execFileSync('xprop', ['-id', id, 'WM_NORMAL_HINTS'], { encoding: 'utf8' });
  const size = (what) => {
    const match = new RegExp(`${what} size: (\\d+) by (\\d+)`).exec(text);
    return match ? [Number(match[1]), Number(match[2])] : null;
  };
  return { minimum: size('minimum'), maximum: size('maximum') };
}

export function xdotool(...args) {
  return execFileSync('xdotool', args, { encoding: 'utf8' });
}
