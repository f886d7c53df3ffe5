// Agents installed for one whole-program test: command-line programs as small
// shell scripts in a folder put first on the program's PATH, desktop
// applications as files in a program folder named by LOCALAPPDATA. The program
// refuses to connect an agent that it cannot find.
import { chmodSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';

export class FakeAgents {
  constructor() {
    this.root = mkdtempSync(join(tmpdir(), 'tavro-agents-'));
    this.bin = join(this.root, 'bin');
    this.programs = join(this.root, 'programs');
    mkdirSync(this.bin);
    mkdirSync(this.programs);
  }

  // A program that answers its "--version" probe.
  installCli(name, version = '1.2.3') {
    const path = join(this.bin, name);
    writeFileSync(path, `#!/bin/sh\necho 'v${version}'\n`);
    chmodSync(path, 0o755);
    return path;
  }

  // A desktop application, e.g. installDesktop('Claude/Claude.exe').
  installDesktop(relative) {
    const path = join(this.programs, relative);
    mkdirSync(dirname(path), { recursive: true });
    writeFileSync(path, 'MZ');
    return path;
  }

  // What Session.start passes on to the program.
  env() {
    return { PATH: `${this.bin}:${process.env.PATH ?? ''}`, LOCALAPPDATA: this.programs };
  }

  remove() {
    rmSync(this.root, { recursive: true, force: true });
  }
}
