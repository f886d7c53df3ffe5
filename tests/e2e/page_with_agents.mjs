// The program with fake agents installed and the fake gateway on the build's
// gateway origin, for whole-program tests of the page's screens.
import { FakeAgents } from './fake_agents.mjs';
import { FakeGateway } from './fake_gateway.mjs';
import { Session } from './webdriver.mjs';

export async function start_with_agents(port, install) {
  const fake = await FakeGateway.start(port);
  const agents = new FakeAgents();
  install(agents);
  const session = await Session.start({ env: agents.env() });
  return {
    fake,
    agents,
    session,
    async stop() {
      await session.close();
      await fake.stop();
      agents.remove();
    },
  };
}
