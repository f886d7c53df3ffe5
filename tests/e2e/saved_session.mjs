// The saved-session file of the program's data directory in a test's home, if any.
import { existsSync, readdirSync } from 'node:fs';
import { join } from 'node:path';

export function saved_session_file(home) {
  const data = join(home, '.local/share');
  if (!existsSync(data)) return null;
  for (const name of readdirSync(data)) {
    const candidate = join(data, name, 'session.dpapi');
    if (existsSync(candidate)) return candidate;
  }
  return null;
}
