// A fake server program (fake_gateway, fake_site) started for a whole-program test
// and driven through its plain-HTTP control port. The program prints one "ready"
// line whose last word is the control port, and ends when its stdin closes.
import { spawn } from 'node:child_process';
import { createInterface } from 'node:readline';

export class FakeProgram {
  static async launch(executable, args) {
    const child = spawn(executable, args, { stdio: ['pipe', 'pipe', 'inherit'] });
    const lines = createInterface({ input: child.stdout });
    const ready = await new Promise((resolve, reject) => {
      child.once('exit', (code) => reject(new Error(`${executable} exited with ${code}`)));
      lines.once('line', resolve);
    });
    const words = ready.trim().split(' ');
    return { child, control: `http://127.0.0.1:${words[words.length - 1]}` };
  }

  constructor({ child, control }) {
    this.child = child;
    this.control = control;
  }

  async post(path, body) {
    const res = await fetch(this.control + path, { method: 'POST', body: JSON.stringify(body ?? {}) });
    if (!res.ok) throw new Error(`control ${path}: ${res.status} ${await res.text()}`);
  }

  reset() {
    return this.post('/reset');
  }

  async requests() {
    return (await fetch(`${this.control}/requests`)).json();
  }

  // Closing its standard input ends the program.
  async stop() {
    const exited = new Promise((resolve) => this.child.once('exit', resolve));
    this.child.stdin.end();
    await exited;
  }
}
