// A small WebDriver client for the whole-program tests: starts WebKitWebDriver,
// which starts the program with --automation, and runs script in its page.
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
    server.on('error', reject);
  });
}

async function waitForDriver(base, deadline) {
  for (;;) {
    try {
      const res = await fetch(`${base}/status`);
      if (res.ok) return;
    } catch {
      // not listening yet
    }
    if (Date.now() > deadline) throw new Error('WebKitWebDriver did not start');
    await new Promise((r) => setTimeout(r, 100));
  }
}

export class Session {
  // `home`: run the program in this home (its data directory included) and leave
  // it in place at the end, so that a later run finds what this one saved.
  static async start({ binary = process.env.TAVRO_BINARY, env = {}, home: givenHome } = {}) {
    if (!binary) throw new Error('TAVRO_BINARY is not set');
    // Otherwise every run gets its own home, so the program's data directory is fresh.
    const home = givenHome ?? mkdtempSync(join(tmpdir(), 'tavro-e2e-'));
    const port = await freePort();
    const driver = spawn('WebKitWebDriver', [`--port=${port}`], {
      stdio: ['ignore', 'inherit', 'inherit'],
      env: { ...process.env, HOME: home, XDG_DATA_HOME: join(home, '.local/share'), ...env },
    });
    const base = `http://127.0.0.1:${port}`;
    await waitForDriver(base, Date.now() + 20000);
    const session = new Session(base, driver, home, givenHome === undefined);
    const created = await session.request('POST', '/session', {
      capabilities: { alwaysMatch: { 'webkitgtk:browserOptions': { binary, args: ['--automation'] } } },
    });
    session.id = created.sessionId;
    return session;
  }

  constructor(base, driver, home, ownsHome) {
    this.base = base;
    this.driver = driver;
    this.home = home;
    this.ownsHome = ownsHome;
  }

  async request(method, path, body) {
    const res = await fetch(this.base + path, {
      method,
      headers: { 'content-type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const payload = await res.json();
    if (payload.value && payload.value.error) {
      throw new Error(`${payload.value.error}: ${payload.value.message}`);
    }
    return payload.value;
  }

  get(path) {
    return this.request('GET', `/session/${this.id}${path}`);
  }

  // Runs `body` (the text of an async function body) in the page and returns its value.
  execute(body, ...args) {
    const script = `const done = arguments[arguments.length - 1];
      (async function () { ${body} }).apply(null, Array.prototype.slice.call(arguments, 0, -1))
        .then((value) => done({ ok: true, value }), (error) => done({ ok: false, error: String(error) }));`;
    return this.request('POST', `/session/${this.id}/execute/async`, { script, args }).then((r) => {
      if (!r.ok) throw new Error(`script failed: ${r.error}`);
      return r.value;
    });
  }

  async close() {
    try {
      // Ending the session closes the window and so ends the program; the driver
      // may then report the window gone, which is what was asked.
      if (this.id) await this.request('DELETE', `/session/${this.id}`).catch(() => {});
    } finally {
      this.driver.kill();
      if (this.ownsHome) rmSync(this.home, { recursive: true, force: true });
    }
  }
}
