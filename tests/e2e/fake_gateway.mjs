// Starts the fake_gateway program on the build's gateway origin and drives it
// through its plain-HTTP control port.
import { FakeProgram } from './fake_program.mjs';

// The loopback port of the build's gateway origin, or null when this build does
// not point at a loopback fake with a test CA.
export function loopbackGatewayPort() {
  const match = /^https:\/\/127\.0\.0\.1:(\d+)$/.exec(process.env.TAVRO_GATEWAY_ORIGIN ?? '');
  if (!match || !process.env.TAVRO_EXTRA_CA_FILE || !process.env.TAVRO_FAKE_GATEWAY) return null;
  return Number(match[1]);
}

export class FakeGateway extends FakeProgram {
  static async start(port) {
    const args = ['--port', String(port), '--tls-dir', process.env.TAVRO_TEST_TLS_DIR, '--control-port', '0'];
    return new FakeGateway(await FakeProgram.launch(process.env.TAVRO_FAKE_GATEWAY, args));
  }

  script(path, answer) {
    return this.post('/script', { path, answer });
  }
}
