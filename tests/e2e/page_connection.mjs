// Connecting an agent through the real window, as a person does: the card's main
// button, the account's second key, every model the dialog offers, confirm.
import assert from 'node:assert/strict';

import { ENTER, text_when } from './page_sign_in.mjs';

export const first_key = 'sk-tavro-e2e-first-0123456789';
export const chosen_key = 'sk-tavro-e2e-chosen-9876543210';
export const agent_running_text =
  'The client is running or its configuration files are in use. Fully quit the client and any related CLI processes, then try again.';

const key = (apiKeyId, keyName, plain) => ({
  apiKeyId, keyName, keyPrefix: plain.slice(0, 8), status: 'active', plainApiKey: plain, createdAt: '2026-01-02T03:04:05Z',
});

export const press = (session, css) => session.type(css, ENTER);

export const page_holds = (session, secret) => session.execute(
  `return document.documentElement.outerHTML.includes(arguments[0]) || JSON.stringify(localStorage).includes(arguments[0]);`, secret);

// The account's two keys and a list of models, for one opening of the dialog.
export async function script_gateway(fake, ...model_ids) {
  await fake.script('/client/apikeys/page', { json: { code: '200', codeMsg: 'success', data: {
    pageNo: 1, pageSize: 100, total: 2, records: [key('k-1', 'everyday', first_key), key('k-2', 'agents', chosen_key)] } } });
  await fake.script('/v1/models', { json: { object: 'list', data: model_ids.map((id) => ({ id, owned_by: 'tavro' })) } });
}

// Presses `button` until `settle` reports an outcome other than the agent
// running: fake agents of other tests on this machine come and go, and a person
// would close the agent and press the button again.
export async function press_until_done(session, button, settle) {
  const deadline = Date.now() + 90000;
  for (;;) {
    await press(session, button);
    const shown = await settle();
    if (shown.error !== agent_running_text || Date.now() > deadline) return shown;
    await new Promise((r) => setTimeout(r, 500));
  }
}

// The success view's text, or the error the confirm ended with.
async function settled_confirm(session) {
  const deadline = Date.now() + 30000;
  while (Date.now() < deadline) {
    const found = await session.execute(`
      const success = document.querySelector('[role="dialog"] .connection-success');
      const error = document.querySelector('[role="dialog"] .connection-error');
      const busy = document.querySelector('[role="dialog"] .connection-progress');
      return { success: success ? success.innerText : null, error: error && !busy ? error.innerText.trim() : null };`);
    if (found.success !== null || found.error !== null) return found;
    await new Promise((r) => setTimeout(r, 100));
  }
  throw new Error('the confirm never ended');
}

// From the card's main button to the success view and back to the workspace.
export async function connect_through_page(session, agent_id, title) {
  // The button is disabled while the workspace refreshes its cards.
  await text_when(session, `[data-agent-id="${agent_id}"] .agent-connection-button:not([disabled])`, () => true);
  await press(session, `[data-agent-id="${agent_id}"] .agent-connection-button`);
  await text_when(session, '[role="dialog"] .api-key-list', (text) => text.includes('agents'));
  assert.equal(await session.execute(`return document.querySelectorAll('[role="dialog"] .api-key-card').length;`), 2);
  await press(session, '[role="dialog"] .api-key-card:nth-child(2)');
  await text_when(session, '[role="dialog"] .api-key-card:nth-child(2)', (text) => text.includes('Selected'));
  await press(session, '[role="dialog"] .MuiDialogActions-root .MuiButton-contained');
  const model = await text_when(session, '#connection-model', (text) => text.startsWith('All models'));
  assert.equal(model.trim(), 'All models (2)');
  const dialog = await text_when(session, '[role="dialog"]', () => true);
  assert.ok(dialog.startsWith(title), dialog);
  assert.equal(await page_holds(session, chosen_key), false, 'the chosen key never reaches the page');
  const shown = await press_until_done(session, '[role="dialog"] .MuiDialogActions-root .MuiButton-contained',
    () => settled_confirm(session));
  if (shown.success === null) throw new Error(`the connection failed: ${shown.error}`);
  assert.equal(await page_holds(session, chosen_key), false);
  await press(session, '[role="dialog"] .MuiDialogActions-root button:first-child'); // Done
  return shown.success;
}
