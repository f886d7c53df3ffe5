// From the workspace mounting to its six cards settled, with agents whose version
// command takes 300 ms each: the detections run in parallel end to end, so the
// whole should stay within 1.3 times one version command.
//
// Run it like a whole-program test (a test build, the fake gateway on the build's
// gateway origin, a display and a keyring), for example from the build tree:
//   TAVRO_BINARY=src/tavro-connect TAVRO_BUILD_DIR=. TAVRO_FAKE_GATEWAY=tests/fake_gateway \
//   TAVRO_TEST_TLS_DIR=test-ca TAVRO_GATEWAY_ORIGIN=https://127.0.0.1:18443 TAVRO_EXTRA_CA_FILE=test-ca/ca.pem \
//   ../scripts/with-test-session.sh ../tests/e2e/with-xvfb.sh node ../bench/workspace_bench.mjs [rounds]
import { chmodSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

import { FakeAgents } from '../tests/e2e/fake_agents.mjs';
import { FakeGateway, loopbackGatewayPort } from '../tests/e2e/fake_gateway.mjs';
import { sign_in_through_page } from '../tests/e2e/page_sign_in.mjs';
import { Session } from '../tests/e2e/webdriver.mjs';

const VERSION_MS = 300;
const TARGET = 1.3;
const rounds = Math.max(1, Number(process.argv[2] ?? 5));

function slow_cli(agents, name) {
  const path = join(agents.bin, name);
  writeFileSync(path, `#!/bin/sh\nsleep ${VERSION_MS / 1000}\necho 'v1.2.3'\n`);
  chmodSync(path, 0o755);
}

// Records, in the page, when the card grid appears and when no card reads the
// detection's pending text any more.
const WATCH = `
  window.__bench = {};
  const settled = () => {
    const lines = [...document.querySelectorAll('[data-agent-id] .card-install-line')];
    return lines.length === 6 && lines.every((line) => !line.textContent.startsWith('Checking'));
  };
  new MutationObserver(() => {
    const b = window.__bench;
    if (b.mounted === undefined && document.querySelector('.workspace-card-grid')) b.mounted = performance.now();
    if (b.mounted !== undefined && b.settled === undefined && settled()) b.settled = performance.now();
  }).observe(document.body, { subtree: true, childList: true, characterData: true });`;

async function one_round(port) {
  const fake = await FakeGateway.start(port);
  const agents = new FakeAgents();
  for (const name of ['codex', 'claude', 'dsh']) slow_cli(agents, name);
  for (const app of ['Claude/Claude.exe', 'Codex/Codex.exe', 'WorkBuddy/WorkBuddy.exe']) agents.installDesktop(app);
  const session = await Session.start({ env: agents.env() });
  try {
    await session.execute(WATCH);
    await sign_in_through_page(session);
    for (let i = 0; i < 200; i++) {
      const done = await session.execute('return window.__bench.settled !== undefined;');
      if (done) break;
      await new Promise((r) => setTimeout(r, 50));
    }
    const { mounted, settled } = await session.execute('return window.__bench;');
    if (settled === undefined) throw new Error('the cards never settled');
    return settled - mounted;
  } finally {
    await session.close();
    await fake.stop();
    agents.remove();
  }
}

const port = loopbackGatewayPort();
if (port === null) {
  console.error('this build does not use a loopback gateway: set the variables of a whole-program test');
  process.exit(1);
}
const times = [];
for (let i = 0; i < rounds; i++) times.push(await one_round(port));
times.sort((a, b) => a - b);
const median = times[Math.floor(times.length / 2)];
console.log(`median of ${rounds} rounds`);
console.log(`workspace mounted to six cards settled: ${median.toFixed(0)} ms; one version command: ${VERSION_MS} ms`);
console.log(`ratio ${(median / VERSION_MS).toFixed(3)} (target: within ${TARGET})`);
