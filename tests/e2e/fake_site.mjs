// Starts the fake_site program on the build's web-site origin (port 443 of
// 127.0.0.1) and drives it through its plain-HTTP control port.
import { spawn } from 'node:child_process';
import { createInterface } from 'node:readline';

// True when this build points its web site at the loopback fake with a test CA.
export function loopbackSite() {
  return (
    process.env.TAVRO_SITE_ORIGIN === 'https://127.0.0.1' &&
    Boolean(process.env.TAVRO_EXTRA_CA_FILE) &&
    Boolean(process.env.TAVRO_FAKE_SITE)
  );
}

export class FakeSite {
  static async start() {
    const child = spawn(
      process.env.TAVRO_FAKE_SITE,
      ['--port', '443', '--tls-dir', process.env.TAVRO_TEST_TLS_DIR, '--control-port', '0'],
      { stdio: ['pipe', 'pipe', 'inherit'] },
    );
    const lines = createInterface({ input: child.stdout });
    const ready = await new Promise((resolve, reject) => {
      child.once('exit', (code) => reject(new Error(`fake_site exited with ${code}`)));
      lines.once('line', resolve);
    });
    const [, controlPort] = ready.split(' ');
    return new FakeSite(child, `http://127.0.0.1:${controlPort}`);
  }

  constructor(child, control) {
    this.child = child;
    this.control = control;
  }

  async post(path, body) {
    const res = await fetch(this.control + path, { method: 'POST', body: JSON.stringify(body ?? {}) });
    if (!res.ok) throw new Error(`control ${path}: ${res.status} ${await res.text()}`);
  }

  // answer: { status, headers, body | json, contentLength, pieces, pauseMs, breakAfter }
  serve(path, answer) {
    return this.post('/serve', { path, answer });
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
