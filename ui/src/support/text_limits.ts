// Length limits of the ticket fields, counted as the native check counts them: in
// UTF-16 code units, so a character outside the Basic Multilingual Plane (most
// emoji) counts 2. The web view's own maximum length may count otherwise (WebKit
// counts whole characters), so the fields clip to these limits themselves.
export const SUBJECT_LIMIT = 160;
export const MESSAGE_LIMIT = 5000;

function is_high_surrogate(unit: number): boolean {
  return unit >= 0xd800 && unit <= 0xdbff;
}

// The text cut to at most `limit` code units, never between the two halves of a
// character outside the Basic Multilingual Plane.
export function clip_to_limit(text: string, limit: number): string {
  if (text.length <= limit) return text;
  const cut = text.slice(0, limit);
  return is_high_surrogate(cut.charCodeAt(cut.length - 1)) ? cut.slice(0, -1) : cut;
}
