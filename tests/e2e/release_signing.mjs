// Signatures of release packages with the throw-away key pair of the test tree,
// whose public key the test build reads at start-up.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

const secretKey = process.env.TAVRO_TEST_UPDATE_SECRET_KEY_FILE;

// True when this test tree made a key pair that the build under test trusts.
export const canSignReleases = () => Boolean(process.env.TAVRO_TEST_UPDATE_KEY_FILE) && Boolean(secretKey);

// The trusted comment of an official package of `version`.
export const releaseComment = (fileName, version) => `timestamp:1700000000\tfile:${fileName}\tversion:${version}`;

// The base64 of a minisign signature file of `data` with this trusted comment.
export function sign(data, comment) {
  const dir = mkdtempSync(join(tmpdir(), 'tavro-sign-'));
  try {
    writeFileSync(join(dir, 'package'), data);
    execFileSync('minisign', ['-S', '-s', secretKey, '-m', join(dir, 'package'), '-x', join(dir, 'sig'), '-t', comment]);
    return readFileSync(join(dir, 'sig')).toString('base64');
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}
