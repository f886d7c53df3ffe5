// The real Codex CLI and Claude Code, installed from their own npm packages at
// the versions of peers/package-lock.json (the build installs them into its
// tree), run as a user would run them against the fake gateway.
import { spawn } from 'node:child_process';
import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { createInterface } from 'node:readline';

export const peersBin = () => join(process.env.TAVRO_TEST_PEERS_DIR, 'node_modules', '.bin');

// The processes of a process group, ended ones not yet reaped included.
function groupMembers(group) {
  const members = [];
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      if (Number(fields[2]) === group) members.push(Number(name));
    } catch {
      // gone meanwhile
    }
  }
  return members;
}

// Every address but the loopback ones goes to a closed port, so that nothing a
// peer starts reaches outside this machine.
export function closedProxyEnv() {
  const closed = 'http://127.0.0.1:9';
  const direct = '127.0.0.1,localhost';
  return {
    HTTPS_PROXY: closed, https_proxy: closed, HTTP_PROXY: closed, http_proxy: closed, ALL_PROXY: closed,
    all_proxy: closed, NO_PROXY: direct, no_proxy: direct,
  };
}

// The environment of a peer: a home, the search path and whatever the test adds
// (the test CA), and nothing else of the test run's own, so that no variable of
// the agents' own reaches them.
export function peerEnv(home, extra = {}) {
  return {
    PATH: `${peersBin()}:/usr/local/bin:/usr/bin:/bin`,
    HOME: home,
    LANG: 'C.UTF-8',
    TMPDIR: process.env.TMPDIR ?? '/tmp',
    ...closedProxyEnv(),
    ...extra,
  };
}

export class Peer {
  // Starts a peer program in a process group of its own; its output lines are
  // kept, those of standard output read as JSON where they are.
  static start(program, args, { env, cwd }) {
    const child = spawn(join(peersBin(), program), args, { env, cwd, stdio: ['pipe', 'pipe', 'pipe'], detached: true });
    return new Peer(program, child);
  }

  constructor(program, child) {
    this.program = program;
    this.child = child;
    this.messages = [];
    this.stderr = '';
    this.waiters = [];
    this.exited = new Promise((resolve) => child.once('exit', resolve));
    createInterface({ input: child.stdout }).on('line', (line) => {
      try {
        this.messages.push(JSON.parse(line));
      } catch {
        this.messages.push({ text: line });
      }
      this.waiters.forEach((wake) => wake());
    });
    child.stderr.on('data', (chunk) => {
      this.stderr = (this.stderr + chunk).slice(-20000);
    });
    child.stdin.on('error', () => {});  // a peer that has ended reads no more
  }

  send(message) {
    this.child.stdin.write(`${JSON.stringify(message)}\n`);
  }

  // The first message of standard output that `matches`, waiting for it.
  async message(matches, timeoutMs = 60000) {
    const deadline = Date.now() + timeoutMs;
    for (;;) {
      const found = this.messages.find(matches);
      if (found) return found;
      if (Date.now() > deadline) throw new Error(`${this.program} did not answer:\n${this.stderr}`);
      await new Promise((resolve) => {
        this.waiters.push(resolve);
        setTimeout(resolve, 200);
      });
      this.waiters = [];
    }
  }

  // Ends the peer and everything it started, and waits until all of it is gone:
  // a program that finds one of them, even one ended but not yet reaped by its
  // new parent, takes the agent for running.
  async stop() {
    try {
      process.kill(-this.child.pid, 'SIGKILL');
    } catch {
      // already gone
    }
    await this.exited;
    const deadline = Date.now() + 20000;
    while (groupMembers(this.child.pid).length > 0) {
      if (Date.now() > deadline) throw new Error(`${this.program} left processes behind`);
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
  }
}

// The first request of the fake's log that `matches`, waiting for it while the
// peer that should send it runs.
export async function requestTo(fake, peer, matches, what, timeoutMs = 60000) {
  const deadline = Date.now() + timeoutMs;
  let ended = false;
  peer.exited.then(() => { ended = true; });
  for (;;) {
    const found = (await fake.requests()).find(matches);
    if (found) return found;
    if (ended || Date.now() > deadline) {
      const log = (await fake.requests()).map((r) => `${r.method} ${r.target}`).join('\n');
      throw new Error(`no request ${what} reached the gateway (${ended ? 'it ended' : 'timed out'});` +
        ` the gateway saw:\n${log}\n${peer.program} said:\n${peer.stderr}`);
    }
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}

// The value of a header of a logged request ("Name: value" lines), or null.
export function header(request, name) {
  const line = request.headers.find((h) => h.toLowerCase().startsWith(`${name.toLowerCase()}:`));
  return line === undefined ? null : line.slice(line.indexOf(':') + 1).trim();
}
