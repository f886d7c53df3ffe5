// The Linux release package as a user installs it: install.sh into a fresh home
// (with a blank in its path), the next version over it, and --uninstall. The menu
// entry passes desktop-file-validate and finds the program and its icon; the
// program's data folder survives all of it.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import {
  existsSync, lstatSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, readlinkSync, realpathSync, rmSync,
  statSync, writeFileSync,
} from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import { installationRoot, installedVersions, runInstall, unpackPackage, versionOf } from './linux_install.mjs';

const packageFile = process.env.TAVRO_PACKAGE;
const nextPackageFile = process.env.TAVRO_NEXT_PACKAGE;

// The values of a desktop entry's main group.
function desktopEntry(file) {
  const values = {};
  for (const line of readFileSync(file, 'utf8').split('\n')) {
    const at = line.indexOf('=');
    if (at > 0) values[line.slice(0, at)] = line.slice(at + 1);
  }
  return values;
}

// The program of an Exec value made of one quoted path, unescaped as a launcher does.
function execProgram(value) {
  const match = value.match(/^"((?:[^"\\]|\\.)*)"$/);
  assert.ok(match, `Exec is not one quoted path: ${value}`);
  return match[1].replace(/\\\\/g, '\\').replace(/\\(["`$\\])/g, '$1');
}

function pngSize(file) {
  const bytes = readFileSync(file);
  assert.equal(bytes.subarray(1, 4).toString(), 'PNG');
  return [bytes.readUInt32BE(16), bytes.readUInt32BE(20)];
}

describe('the Linux package', { skip: !packageFile && 'no package was built' }, () => {
  const version = packageFile ? versionOf(packageFile) : '';
  let work;
  let home;
  let folder;
  let identifier;
  const share = () => join(home, '.local/share');
  const root = () => installationRoot(home);
  const command = () => join(home, '.local/bin/tavro-connect');
  const entry = () => join(share(), 'applications', `${identifier}.desktop`);
  const icon = () => join(share(), 'icons/hicolor/512x512/apps', `${identifier}.png`);
  const dataFile = () => join(share(), identifier, 'native-backups', 'backup-1', 'manifest.json');

  before(() => {
    work = mkdtempSync(join(tmpdir(), 'tavro-package-'));
    home = join(work, 'home of a user');
    mkdirSync(home);
    folder = unpackPackage(packageFile, join(work, 'download'));
    identifier = readdirSync(folder).find((name) => name.endsWith('.desktop')).replace(/\.desktop$/, '');
    // What the program keeps for its user: never touched by install or uninstall.
    mkdirSync(join(share(), identifier, 'native-backups', 'backup-1'), { recursive: true });
    writeFileSync(dataFile(), '{"id":"backup-1"}');
    writeFileSync(join(share(), identifier, 'session.dpapi'), 'sealed');
  });
  after(() => rmSync(work, { recursive: true, force: true }));

  function expectInstalled(expected) {
    assert.equal(readlinkSync(join(root(), 'current')), `versions/${expected}`);
    assert.deepEqual(installedVersions(home), [expected]);
    const files = join(root(), 'versions', expected);
    assert.deepEqual(readdirSync(files).sort(), [`${identifier}.desktop`, `${identifier}.png`, 'install.sh', 'tavro-connect']);
    assert.equal(statSync(join(files, 'tavro-connect')).mode & 0o777, 0o755);
    assert.equal(readlinkSync(command()), join(root(), 'current/tavro-connect'));
    assert.equal(execFileSync(command(), ['--version'], { encoding: 'utf8' }), `${expected}\n`);

    execFileSync('desktop-file-validate', [entry()]);
    const values = desktopEntry(entry());
    assert.equal(values.Name, 'Tavro Connect');
    assert.equal(values.Categories, 'Development;');
    assert.equal(values.Icon, identifier);
    assert.equal(values.Type, 'Application');
    const program = execProgram(values.Exec);
    assert.equal(realpathSync(program), realpathSync(join(files, 'tavro-connect')));
    assert.deepEqual(pngSize(icon()), [512, 512]);
    assert.equal(realpathSync(icon()), realpathSync(join(files, `${identifier}.png`)));
    assert.equal(readFileSync(dataFile(), 'utf8'), '{"id":"backup-1"}');
  }

  test('install.sh installs for the user of the home: versions, current, the command, the menu entry, the icon', () => {
    const said = runInstall(folder, home);
    assert.match(said, new RegExp(`Tavro Connect ${version.replace(/\./g, '\\.')} is installed`));
    expectInstalled(version);
  });

  test('installing the same version again changes nothing that shows', () => {
    runInstall(join(root(), 'versions', version), home);  // from the installed copy of the script
    expectInstalled(version);
  });

  test('the next version installed over it is an update: the old folder goes', { skip: !nextPackageFile && 'no next version' }, () => {
    const next = versionOf(nextPackageFile);
    runInstall(unpackPackage(nextPackageFile, join(work, 'next')), home);
    expectInstalled(next);
    assert.ok(!existsSync(join(root(), 'versions', version)));
  });

  test('a command of the user\'s own in its place is never replaced', () => {
    const before = readlinkSync(join(root(), 'current'));
    rmSync(command());
    writeFileSync(command(), '#!/bin/sh\necho mine\n');
    assert.throws(() => runInstall(folder, home), /is not a link/);
    assert.equal(readFileSync(command(), 'utf8'), '#!/bin/sh\necho mine\n');
    assert.equal(readlinkSync(join(root(), 'current')), before);
    rmSync(command());
    runInstall(folder, home);
    expectInstalled(version);
  });

  test('--uninstall removes the program and its entries, never the data folder or other commands', () => {
    writeFileSync(join(home, '.local/bin/other-tool'), 'x');
    assert.match(runInstall(folder, home, ['--uninstall']), /was removed/);
    for (const gone of [root(), command(), entry(), icon()]) {
      assert.ok(!existsSync(gone) && !isLink(gone), `${gone} is still there`);
    }
    assert.equal(readFileSync(dataFile(), 'utf8'), '{"id":"backup-1"}');
    assert.equal(readFileSync(join(share(), identifier, 'session.dpapi'), 'utf8'), 'sealed');
    assert.ok(existsSync(join(home, '.local/bin/other-tool')));
  });
});

function isLink(path) {
  try {
    return lstatSync(path).isSymbolicLink();
  } catch {
    return false;
  }
}
