// The boundary of an encoded multipart body, read from its content type. The native
// side accepts only a short boundary of a few plain characters, so one that breaks
// that rule is refused here, before anything is sent.

// After "boundary=" (any case): a quoted value, or the text up to ";" or white space.
export function read_boundary(content_type: string): string | null {
  const found = /boundary=/i.exec(content_type);
  if (!found) return null;
  const rest = content_type.slice(found.index + found[0].length);
  if (rest.startsWith('"')) {
    const end = rest.indexOf('"', 1);
    return end < 0 ? null : rest.slice(1, end);
  }
  return /^[^;\s]*/.exec(rest)![0];
}

// 1 to 70 ASCII letters, digits and the five marks ' + - . _
export function is_valid_boundary(boundary: string): boolean {
  return /^[A-Za-z0-9'+\-._]{1,70}$/.test(boundary);
}
