// Starts the fake_site program on the build's web-site origin (port 443 of
// 127.0.0.1) and drives it through its plain-HTTP control port.
import { FakeProgram } from './fake_program.mjs';

// True when this build points its web site at the loopback fake with a test CA.
export function loopbackSite() {
  return (
    process.env.TAVRO_SITE_ORIGIN === 'https://127.0.0.1' &&
    Boolean(process.env.TAVRO_EXTRA_CA_FILE) &&
    Boolean(process.env.TAVRO_FAKE_SITE)
  );
}

export class FakeSite extends FakeProgram {
  static async start() {
    const args = ['--port', '443', '--tls-dir', process.env.TAVRO_TEST_TLS_DIR, '--control-port', '0'];
    return new FakeSite(await FakeProgram.launch(process.env.TAVRO_FAKE_SITE, args));
  }

  // answer: { status, headers, body | json | bodyFile, contentLength, pieces, pauseMs, breakAfter }
  serve(path, answer) {
    return this.post('/serve', { path, answer });
  }
}
