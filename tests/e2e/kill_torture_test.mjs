// The program's own process killed from outside with SIGKILL at random moments
// of an apply and of a restore, over homes that need every agent's own steps:
// DeepSeek Harness's file locks, WorkBuddy's applied snapshot, a Claude Desktop
// merge of the user's later edit, and a Codex state database in WAL mode. After
// every kill each file is wholly as it was or wholly as the work left it, any
// temporary file left behind is the owner's alone, and a restart and restore
// bring back the original bytes (the databases row for row).
//
// The program runs without its window (a test build's --local-commands), so a
// run takes a fraction of a second. TAVRO_TORTURE_RUNS sets the number of runs
// of each kind (50 by default); TAVRO_TORTURE_SEED repeats a sequence of kills.
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import {
  copyFileSync,
  cpSync,
  existsSync,
  lstatSync,
  mkdirSync,
  mkdtempSync,
  readdirSync,
  readFileSync,
  rmSync,
  writeFileSync,
} from 'node:fs';
import { tmpdir } from 'node:os';
import { isDeepStrictEqual } from 'node:util';
import { join, relative } from 'node:path';
import { test } from 'node:test';

import { FakeAgents } from './fake_agents.mjs';

const runs = Number(process.env.TAVRO_TORTURE_RUNS ?? 50);
let seed = Number(process.env.TAVRO_TORTURE_SEED ?? Date.now() % 1000000);
console.log(`kill torture: ${runs} runs of each kind, seed ${seed}`);
// A small seeded generator, so that a failing sequence can be run again.
function random() {
  seed = (seed * 1103515245 + 12345) % 2147483648;
  return seed / 2147483648;
}

const WEB_PROFILE = `# my web profile
- id: theme
  config:
    mode: dark
- id: llm-pi-ai
  config:
    providers:
      local:
        baseURL: http://localhost:11434/v1
`;
const UUID = /[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}/g;
const SESSION = `{"type":"turn","text":"hello"}
{"type":"session_meta","payload":{"id":"s1","model_provider":"anthropic"}}
`;
const THREADS_SQL = `PRAGMA journal_mode=WAL;
CREATE TABLE threads (id TEXT PRIMARY KEY, model_provider TEXT, title TEXT);
INSERT INTO threads VALUES ('s1', 'anthropic', 'first'), ('s2', 'openai', 'second');`;

// One user's computer: the agents installed, their homes with the user's own
// files, and the program's data folder (made by the program).
class Machine {
  constructor() {
    this.root = mkdtempSync(join(tmpdir(), 'tavro-torture-'));
    this.home = join(this.root, 'home');
    this.agents = new FakeAgents();
    this.agents.installCli('dsh', '1.4.2');
    this.agents.installDesktop('Claude/Claude.exe');
    this.agents.installDesktop('WorkBuddy/WorkBuddy.exe');
    this.dsh = join(this.home, '.dsh');
    this.workbuddy = join(this.home, '.workbuddy');
    this.claude = join(this.home, 'Claude-3p');
    // Not Codex's default home, so that a Codex running elsewhere on this
    // machine is no reason to refuse the migration.
    this.codex = join(this.home, 'codex-history');
    this.write(join(this.dsh, 'profiles/web/cordis.patch.yml'), WEB_PROFILE);
    this.write(join(this.dsh, 'profiles/headless/cordis.patch.yml'), '- id: shell\n');
    this.write(join(this.dsh, '.credentials.yaml'), '# keys\nversion: 1\nrefs:\n  OTHER: sk-other\n');
    this.write(join(this.dsh, 'cordis.patch.yml'), '- id: theme\n');
    this.write(join(this.workbuddy, 'models.json'), '{"models": [{"id": "mine", "apiKey": "sk-user"}]}');
    this.write(join(this.claude, 'claude_desktop_config.json'), '{"theme": "dark"}');
    mkdirSync(join(this.claude, 'configLibrary'), { recursive: true });
    this.write(join(this.codex, 'sessions/2026/rollout-a.jsonl'), SESSION);
    execFileSync('sqlite3', [join(this.codex, 'state_5.sqlite'), THREADS_SQL], { stdio: 'ignore' });
  }

  write(path, text) {
    mkdirSync(join(path, '..'), { recursive: true });
    writeFileSync(path, text);
  }

  homes() {
    return [this.dsh, this.workbuddy, this.claude, this.codex];
  }

  // Every file of the homes by its path, with its bytes; the database by its rows,
  // read from a copy so that reading changes nothing the restore will see.
  contents() {
    const found = {};
    this.paths = {};
    for (const home of this.homes()) {
      for (const path of files(home)) {
        // A Claude Desktop profile is named by a fresh id at each connection.
        const name = relative(this.home, path).replace(UUID, 'ID');
        if (/state_5\.sqlite(-wal|-shm|-journal)?$/.test(name)) continue;
        found[name] = readFileSync(path, 'latin1').replace(UUID, 'ID');
        this.paths[name] = path;
      }
    }
    found['rows of state_5.sqlite'] = this.rows();
    return found;
  }

  rows() {
    const scratch = join(this.root, 'scratch');
    rmSync(scratch, { recursive: true, force: true });
    mkdirSync(scratch);
    for (const suffix of ['', '-wal', '-journal']) {
      const path = join(this.codex, `state_5.sqlite${suffix}`);
      if (existsSync(path)) copyFileSync(path, join(scratch, `state_5.sqlite${suffix}`));
    }
    return execFileSync('sqlite3', [join(scratch, 'state_5.sqlite'), 'SELECT * FROM threads ORDER BY id'], {
      encoding: 'utf8',
    });
  }

  start() {
    return new Program(this);
  }

  // The whole computer as it is now (homes, data folder), to come back to.
  save() {
    this.saved = join(this.root, 'saved');
    rmSync(this.saved, { recursive: true, force: true });
    cpSync(this.home, this.saved, { recursive: true });
  }

  load() {
    rmSync(this.home, { recursive: true, force: true });
    cpSync(this.saved, this.home, { recursive: true });
  }

  remove() {
    this.agents.remove();
    rmSync(this.root, { recursive: true, force: true });
  }
}

function files(dir) {
  if (!existsSync(dir)) return [];
  return readdirSync(dir, { recursive: true })
    .map((name) => join(dir, name))
    .filter((path) => lstatSync(path).isFile());
}

// The program's own process, answering one local operation per line.
class Program {
  constructor(machine) {
    this.child = spawn(process.env.TAVRO_BINARY, ['--local-commands'], {
      stdio: ['pipe', 'pipe', 'inherit'],
      env: {
        ...process.env,
        ...machine.agents.env(),
        HOME: machine.home,
        XDG_DATA_HOME: join(machine.home, '.local/share'),
        CODEX_HOME: '',
      },
    });
    this.pid = this.child.pid;
    this.answers = [];
    this.waiting = [];
    let buffered = '';
    this.child.stdout.on('data', (chunk) => {
      buffered += chunk;
      for (let end; (end = buffered.indexOf('\n')) >= 0; buffered = buffered.slice(end + 1)) {
        const answer = JSON.parse(buffered.slice(0, end));
        const waiter = this.waiting.shift();
        if (waiter) waiter(answer);
        else this.answers.push(answer);
      }
    });
    this.exited = new Promise((resolve) => this.child.on('exit', (code, signal) => resolve({ code, signal })));
  }

  send(operation, payload) {
    this.child.stdin.write(`${JSON.stringify({ operation, payload })}\n`);
  }

  next() {
    if (this.answers.length) return Promise.resolve(this.answers.shift());
    return new Promise((resolve) => this.waiting.push(resolve));
  }

  async call(operation, payload) {
    this.send(operation, payload);
    const answer = await this.next();
    assert.equal(answer.ok, true, `${operation}: ${JSON.stringify(answer)}`);
    return answer.value;
  }

  async end() {
    this.child.stdin.end();
    const { code } = await this.exited;
    assert.equal(code, 0);
  }

  async kill() {
    this.child.kill('SIGKILL');
    await this.exited;
  }
}

const connection = (agentId, home, extra = {}) => ({
  agentId,
  home,
  model: 'claude-sonnet-4',
  models: ['claude-sonnet-4'],
  apiKey: 'sk-torture-key',
  ...extra,
});

// The four previews whose plans the applies carry out.
async function preview(program, machine) {
  const plans = [
    await program.call(
      'connection_preview',
      connection('deepseek-harness', machine.dsh, { protocol: 'openai-responses', modelLabels: {} }),
    ),
    await program.call('connection_preview', connection('workbuddy', machine.workbuddy)),
    await program.call('connection_preview', connection('claude-desktop', machine.claude, { modelLabels: {} })),
    await program.call('history_preview', { home: machine.codex }),
  ];
  return plans.map((plan) => [plan.kind === 'history' ? 'history_apply' : 'connection_apply', plan.planId]);
}

async function applyAll(program, applies) {
  for (const [operation, planId] of applies) program.send(operation, { planId });
  for (const [operation] of applies) {
    const answer = await program.next();
    assert.equal(answer.ok, true, `${operation}: ${JSON.stringify(answer)}`);
  }
}

// The user's own edit after the connection, which the Claude Desktop restore merges.
function editAfterApply(machine) {
  const path = join(machine.claude, 'claude_desktop_config.json');
  const settings = JSON.parse(readFileSync(path, 'utf8'));
  settings.locale = 'en-GB';
  writeFileSync(path, JSON.stringify(settings, null, 2));
}

// Asks for the restore of every backup still to be restored, newest first;
// answers how many were asked for.
async function restoreAll(program) {
  const backups = await program.call('backups_list', {});
  let asked = 0;
  for (const backup of backups) {
    if (backup.restored || !['applying', 'completed', 'restore_required'].includes(backup.status)) continue;
    program.send(backup.kind === 'history' ? 'history_restore' : 'connection_restore', { backupId: backup.backupId });
    asked++;
  }
  return asked;
}

async function restoreAllAndWait(program) {
  const backups = await program.call('backups_list', {});
  for (const backup of backups) {
    if (backup.restored || !['applying', 'completed', 'restore_required'].includes(backup.status)) continue;
    await program.call(backup.kind === 'history' ? 'history_restore' : 'connection_restore', {
      backupId: backup.backupId,
    });
  }
}

// What a kill leaves: each file wholly one of the contents it may have, its
// temporary files the owner's alone, and DeepSeek Harness's lock files of the
// killed process, which the program never breaks (the user removes them).
function checkAfterKill(machine, killedPid, allowed, where) {
  const found = machine.contents();
  const locks = [];
  for (const [name, bytes] of Object.entries(found)) {
    const path = machine.paths[name];
    if (name.endsWith('.lock')) {
      // Made, and its process id written next: a kill in between leaves it empty.
      assert.ok(['', `${killedPid}\n`].includes(bytes), `${where}: ${name} is a lock of the killed program`);
      locks.push(path);
      continue;
    }
    if (/(^|\/)\.tavro-ID\.tmp$/.test(name)) {
      assert.equal(lstatSync(path).mode & 0o777, 0o600, `${where}: ${name} is the owner's alone`);
      continue;
    }
    assert.ok(
      allowed.some((contents) => contents[name] === bytes),
      `${where}: ${name} is wholly one of its contents, not:\n${bytes}`,
    );
  }
  for (const state of allowed) {
    for (const name of Object.keys(state)) {
      if (!(name in found)) assert.ok(allowed.some((other) => !(name in other)), `${where}: ${name} is missing`);
    }
  }
  for (const lock of locks) rmSync(lock);
  // Where the kill came: before anything was written, after all of it, or between.
  const settled = Object.fromEntries(
    Object.entries(found).filter(([name]) => !name.endsWith('.lock') && !/\.tavro-ID\.tmp$/.test(name)),
  );
  if (isDeepStrictEqual(settled, allowed[0])) return 'before';
  if (isDeepStrictEqual(settled, allowed[allowed.length - 1])) return 'after';
  return 'between';
}

// Kills must land inside the work, not only before or after it.
function tally(outcomes, kind) {
  const counts = { before: 0, between: 0, after: 0 };
  for (const outcome of outcomes) counts[outcome]++;
  console.log(
    `${kind} kills: ${counts.before} before any write, ${counts.between} between, ${counts.after} after the end`,
  );
  assert.ok(counts.between > 0, `no ${kind} kill came while the work was going on`);
}

// Kills the program `delay` ms into its work, checks what the kill left, and
// lets a restarted program restore every backup: the files must then be
// `expected`. Answers where the kill came.
async function killThenFinish(machine, program, delay, allowed, expected, run) {
  await new Promise((resolve) => setTimeout(resolve, delay));
  await program.kill();
  const where = `${run}, killed after ${delay.toFixed(1)} ms`;
  const outcome = checkAfterKill(machine, program.pid, allowed, where);
  const restarted = machine.start();
  await restoreAllAndWait(restarted);
  await restarted.end();
  assert.deepEqual(machine.contents(), expected, where);
  return outcome;
}

// How long the work takes when nobody kills it, so that kills land within it.
async function timed(work) {
  const started = process.hrtime.bigint();
  await work();
  return Number(process.hrtime.bigint() - started) / 1e6;
}

test('a kill at any moment of an apply leaves files that a restart and restore bring back', async () => {
  const reference = new Machine();
  const original = reference.contents();
  const program = reference.start();
  const applies = await preview(program, reference);
  const duration = await timed(() => applyAll(program, applies));
  await program.end();
  const applied = reference.contents();
  reference.remove();

  const outcomes = [];
  for (let run = 0; run < runs; run++) {
    const machine = new Machine();
    try {
      const first = machine.start();
      const plans = await preview(first, machine);
      for (const [operation, planId] of plans) first.send(operation, { planId });
      const allowed = [original, applied];
      outcomes.push(await killThenFinish(machine, first, random() * duration, allowed, original, `apply run ${run}`));
    } finally {
      machine.remove();
    }
  }
  tally(outcomes, 'apply');
});

test('a kill at any moment of a restore leaves files that a restart and restore bring back', async () => {
  // Applied, then edited by the user; every run starts from this computer. The
  // reference restores it without a kill.
  const machine = new Machine();
  try {
    let program = machine.start();
    await applyAll(program, await preview(program, machine));
    await program.end();
    editAfterApply(machine);
    machine.save();
    const applied = machine.contents();
    program = machine.start();
    const asked = await restoreAll(program);
    const duration = await timed(async () => {
      for (let i = 0; i < asked; i++) assert.equal((await program.next()).ok, true);
    });
    await program.end();
    const restored = machine.contents();
    assert.equal(
      restored['Claude-3p/claude_desktop_config.json'],
      JSON.stringify({ locale: 'en-GB', theme: 'dark' }, null, 2),
    );

    const outcomes = [];
    for (let run = 0; run < runs; run++) {
      machine.load();
      const first = machine.start();
      await restoreAll(first);
      const allowed = [applied, restored];
      outcomes.push(await killThenFinish(machine, first, random() * duration, allowed, restored, `restore run ${run}`));
    }
    tally(outcomes, 'restore');
  } finally {
    machine.remove();
  }
});
