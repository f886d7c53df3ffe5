// A small WebDriver client for the whole-program tests: starts WebKitWebDriver,
// which starts the program with --automation, and runs script in its page.
import { spawn } from 'node:child_process';
import { mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

export function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
    server.on('error', reject);
  });
}

// The ids of the running processes whose parent is `pid` (from /proc).
export function childProcesses(pid) {
  const children = [];
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, 'utf8');
      const [, parent] = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      if (Number(parent) === pid) children.push(Number(name));
    } catch {
      // gone meanwhile
    }
  }
  return children;
}

export function isRunning(pid) {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
    return stat.slice(stat.lastIndexOf(')') + 2)[0] !== 'Z';
  } catch {
    return false;
  }
}

async function waitForExit(pids, deadline) {
  while (pids.some(isRunning) && Date.now() < deadline) await new Promise((r) => setTimeout(r, 50));
}

export async function waitForDriver(base, deadline) {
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

  // A session with a program that runs already, started with --automation and
  // WEBKIT_INSPECTOR_SERVER=`target` in its environment (as a program restarted by
  // a driven one inherits it). Asks again until the program listens or `timeout` passes.
  static async attach(target, { timeout = 20000 } = {}) {
    const port = await freePort();
    const driver = spawn('WebKitWebDriver', [`--port=${port}`, `--target=${target}`], {
      stdio: ['ignore', 'inherit', 'inherit'],
    });
    const base = `http://127.0.0.1:${port}`;
    const deadline = Date.now() + timeout;
    await waitForDriver(base, deadline);
    const session = new Session(base, driver, null, false);
    for (;;) {
      try {
        const created = await session.request('POST', '/session', {
          capabilities: { alwaysMatch: { 'webkitgtk:browserOptions': { args: ['--automation'] } } },
        });
        session.id = created.sessionId;
        return session;
      } catch (error) {
        if (Date.now() > deadline) {
          driver.kill();
          throw error;
        }
        await new Promise((r) => setTimeout(r, 250));
      }
    }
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

  // Calls a command from the page: { ok: true, value } or { ok: false, type, error },
  // where `type` is what `typeof` said of the rejection (the bridge rejects with strings).
  // `options` are the call's own (its `headers`).
  invoke(command, args, options) {
    return this.execute(
      `try { return { ok: true, value: await window.__TAVRO__.invoke(arguments[0], arguments[1], arguments[2]) }; }
       catch (error) { return { ok: false, type: typeof error, error }; }`,
      command,
      args,
      options ?? null,
    );
  }

  // Element commands: keys typed into an element, as a person's typing reaches the page.
  async element(css, { timeout = 10000 } = {}) {
    const deadline = Date.now() + timeout;
    for (;;) {
      try {
        const found = await this.request('POST', `/session/${this.id}/element`, { using: 'css selector', value: css });
        return Object.values(found)[0];
      } catch (error) {
        if (Date.now() > deadline) throw new Error(`no element ${css}: ${error.message}`);
        await new Promise((r) => setTimeout(r, 100));
      }
    }
  }

  async type(css, text) {
    const id = await this.element(css);
    await this.request('POST', `/session/${this.id}/element/${id}/value`, { text });
  }

  localCommand(operation, payload) {
    return this.invoke('local_command', { operation, payload });
  }

  // The ids of the program's processes (it is the driver's child).
  programs() {
    return childProcesses(this.driver.pid);
  }

  // Closes the program's window, as its close button does.
  closeWindow() {
    return this.request('DELETE', `/session/${this.id}/window`);
  }

  async close() {
    // The program is the driver's child; it is known only while the driver lives.
    const programs = childProcesses(this.driver.pid);
    try {
      // Ending the session closes the window and so ends the program; the driver
      // may then report the window gone, which is what was asked.
      if (this.id) await this.request('DELETE', `/session/${this.id}`).catch(() => {});
      // A program left running (a session end that did not reach it) would keep the
      // test's output open and the test from ending: it goes too.
      await waitForExit(programs, Date.now() + 5000);
      for (const pid of programs.filter(isRunning)) process.kill(pid, 'SIGKILL');
    } finally {
      this.driver.kill();
      if (this.ownsHome) rmSync(this.home, { recursive: true, force: true });
    }
  }
}
