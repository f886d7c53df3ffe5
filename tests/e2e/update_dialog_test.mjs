// The update offer through the real window, signed in: the fake site offers the
// next version, the dialog downloads it with its progress shown, and a package
// whose signature does not match is refused with the page's own text.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { loopbackGatewayPort } from './fake_gateway.mjs';
import { FakeSite, loopbackSite } from './fake_site.mjs';
import { ENTER, sign_in_through_page } from './page_sign_in.mjs';
import { start_with_agents } from './page_with_agents.mjs';
import { canSignReleases, releaseComment, sign } from './release_signing.mjs';

const port = loopbackGatewayPort();
const ready = port !== null && loopbackSite() && canSignReleases();
const version = '0.2.0';
const fileName = `tavro-connect-${version}-linux-x86_64.tar.gz`;
const packagePath = `/downloads/connect/linux/${version}/${fileName}`;

describe('the update dialog', { skip: !ready && 'this build does not use the loopback gateway, site and test key' }, () => {
  let site;
  let program;
  let session;

  before(async () => {
    site = await FakeSite.start();
    // Text, so it travels through the fake's JSON control requests as it is.
    const served = Array.from({ length: 40000 }, (_, i) => `line ${i} of the package\n`).join('');
    // Signed, but over other bytes than the ones served.
    const signature = sign(served.replace('line 42 ', 'line 24 '), releaseComment(fileName, version));
    await site.serve(packagePath, { body: served, pieces: Array(16).fill(65536), pauseMs: 150 });
    await site.serve('/downloads/connect/windows/latest.json', {
      json: { version, notes: 'Faster connections', platforms: { 'linux-x86_64': { url: `https://127.0.0.1${packagePath}`, signature } } },
    });
    program = await start_with_agents(port, () => {});
    session = program.session;
    await session.execute(`localStorage.setItem('tavro.language', 'en');`);
    await sign_in_through_page(session);
  });
  after(async () => {
    await program?.stop();
    await site?.stop();
  });

  test('downloads with its percent shown, then refuses a package whose signature does not match', async () => {
    // The offer's button comes first among the masthead's actions.
    const offer = '.header-actions > .support-pill:first-child';
    await session.element(offer);
    assert.equal(await session.execute(`return document.querySelector(arguments[0]).innerText.trim();`, offer), 'Update');
    await session.type(offer, ENTER);
    await session.element('[role="dialog"] .update-versions');
    assert.equal(await session.execute(`return document.querySelector('[role="dialog"] .update-versions').innerText;`),
      `0.1.46 → ${version}`);
    await session.type('[role="dialog"] .MuiDialogActions-root .MuiButton-contained', ENTER);

    const seen = new Set();
    let alert = null;
    const deadline = Date.now() + 60000;
    while (alert === null && Date.now() < deadline) {
      const state = await session.execute(`
        const status = document.querySelector('[role="dialog"] .update-status');
        const alert = document.querySelector('[role="dialog"] .MuiAlert-root');
        return [status ? status.innerText.split('\\n')[0] : null, alert ? alert.innerText.trim() : null];`);
      if (state[0] !== null) seen.add(state[0]);
      alert = state[1];
      await new Promise((r) => setTimeout(r, 40));
    }
    assert.equal(alert, 'The package signature could not be verified. Download it again.');
    const percents = [...seen].map((text) => /^Downloading (\d+)%$/.exec(text)).filter(Boolean).map((m) => Number(m[1]));
    assert.ok(percents.some((n) => n > 0 && n < 100), `progress seen: ${[...seen].join(' | ')}`);
    const buttons = await session.execute(
      `return [...document.querySelectorAll('[role="dialog"] .MuiDialogActions-root button')].map((b) => b.innerText);`);
    assert.deepEqual(buttons, ['Later', 'Download installer', 'Download update']);
  });
});
