// The settings of the build under test, read from its CMake cache.
import { readFileSync } from 'node:fs';
import { join } from 'node:path';

export function buildSetting(name) {
  const cache = readFileSync(join(process.env.TAVRO_BUILD_DIR, 'CMakeCache.txt'), 'utf8');
  const match = cache.match(new RegExp(`^${name}:[A-Z]+=(.*)$`, 'm'));
  if (!match) throw new Error(`${name} not found in the build cache`);
  return match[1];
}

// The application identifier, which names the data directory.
export const buildIdentifier = () => buildSetting('TAVRO_IDENTIFIER');
