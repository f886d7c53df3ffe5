// The Linux release package as a user handles it: unpacked, installed with its
// install.sh for the user of a home, and what that installation looks like.
import { execFileSync } from 'node:child_process';
import { mkdirSync, readFileSync, readdirSync, realpathSync } from 'node:fs';
import { basename, join } from 'node:path';

export const versionOf = (file) => basename(file).match(/^tavro-connect-(.+)-linux-x86_64\.tar\.gz$/)[1];

// Unpacks a package where a user would, answering the folder that holds install.sh.
export function unpackPackage(file, into) {
  mkdirSync(into, { recursive: true });
  execFileSync('tar', ['-xzf', file, '-C', into]);
  return join(into, `tavro-connect-${versionOf(file)}-linux-x86_64`);
}

// Runs a package's install.sh as the user of `home`; answers what it printed.
export function runInstall(folder, home, args = []) {
  const env = { PATH: process.env.PATH, HOME: home };
  return execFileSync('sh', [join(folder, 'install.sh'), ...args], { env, encoding: 'utf8' });
}

// Where install.sh puts the program for the user of `home`.
export const installationRoot = (home) => join(home, '.local/share/tavro-connect');

export const installedVersions = (home) => readdirSync(join(installationRoot(home), 'versions')).sort();

// The ids of the running processes whose program is `executable`.
export function processesOf(executable) {
  const wanted = realpathSync(executable);
  const found = [];
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      if (realpathSync(`/proc/${name}/exe`) === wanted) found.push(Number(name));
    } catch {
      // gone meanwhile, or not ours to read
    }
  }
  return found;
}

// A running process's arguments and environment.
export const commandLineOf = (pid) => readFileSync(`/proc/${pid}/cmdline`, 'utf8').split('\0').slice(0, -1);
export function environmentOf(pid) {
  const variables = {};
  for (const entry of readFileSync(`/proc/${pid}/environ`, 'utf8').split('\0')) {
    const at = entry.indexOf('=');
    if (at > 0) variables[entry.slice(0, at)] = entry.slice(at + 1);
  }
  return variables;
}
