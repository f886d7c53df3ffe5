// A fake `xdg-open` first on the program's PATH: it records each address it is
// given, one a line, and ends with the exit status that the test sets (0 at
// first), as the real one ends with 3 when no handler takes the address.
import { chmodSync, existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

export class FakeOpener {
  constructor() {
    this.bin = mkdtempSync(join(tmpdir(), 'tavro-opener-'));
    const opener = join(this.bin, 'xdg-open');
    writeFileSync(opener, `#!/bin/sh\nprintf '%s\\n' "$1" >> "${this.bin}/opened"\nexit "$(cat "${this.bin}/status")"\n`);
    chmodSync(opener, 0o755);
    this.exitWith(0);
  }

  exitWith(status) {
    writeFileSync(join(this.bin, 'status'), String(status));
  }

  opened() {
    const file = join(this.bin, 'opened');
    return existsSync(file) ? readFileSync(file, 'utf8').split('\n').filter(Boolean) : [];
  }

  // PATH for the program, with the fake first.
  path(rest = process.env.PATH ?? '') {
    return `${this.bin}:${rest}`;
  }

  remove() {
    rmSync(this.bin, { recursive: true, force: true });
  }
}
