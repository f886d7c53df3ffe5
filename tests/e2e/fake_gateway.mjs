// Starts the fake_gateway program on the build's gateway origin and drives it
// through its plain-HTTP control port.
import { spawn } from 'node:child_process';
import { createInterface } from 'node:readline';

// The loopback port of the build's gateway origin, or null when this build does
// not point at a loopback fake with a test CA.
export function loopbackGatewayPort() {
  const match = /^https:\/\/127\.0\.0\.1:(\d+)$/.exec(process.env.TAVRO_GATEWAY_ORIGIN ?? '');
  if (!match || !process.env.TAVRO_EXTRA_CA_FILE || !process.env.TAVRO_FAKE_GATEWAY) return null;
  return Number(match[1]);
}

export class FakeGateway {
  static async start(port) {
    const child = spawn(
      process.env.TAVRO_FAKE_GATEWAY,
      ['--port', String(port), '--tls-dir', process.env.TAVRO_TEST_TLS_DIR, '--control-port', '0'],
      { stdio: ['pipe', 'pipe', 'inherit'] },
    );
    const lines = createInterface({ input: child.stdout });
    const ready = await new Promise((resolve, reject) => {
      child.once('exit', (code) => reject(new Error(`fake_gateway exited with ${code}`)));
      lines.once('line', resolve);
    });
    const [, , controlPort] = ready.split(' ');
    return new FakeGateway(child, `http://127.0.0.1:${controlPort}`);
  }

  constructor(child, control) {
    this.child = child;
    this.control = control;
  }

  async post(path, body) {
    const res = await fetch(this.control + path, { method: 'POST', body: JSON.stringify(body ?? {}) });
    if (!res.ok) throw new Error(`control ${path}: ${res.status} ${await res.text()}`);
  }

  script(path, answer) {
    return this.post('/script', { path, answer });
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
