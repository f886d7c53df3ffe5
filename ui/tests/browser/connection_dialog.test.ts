import { expect, stand_in, test } from './fixtures';
import {
  connection_bridge,
  dialog,
  key_leaks,
  key_page,
  key_record,
  models_answer,
  next_step,
  one_key,
  open_dialog,
  payload_of,
  planted,
  preview_answer,
  record_console,
} from './connection_fixtures';
import { detection } from './workspace_fixtures';

const confirm_button = (page: import('@playwright/test').Page) => dialog(page).getByRole('button', { name: 'Connect', exact: true });
const key_cards = (page: import('@playwright/test').Page) => dialog(page).locator('.api-key-card');

test.describe('the key step', () => {
  test.use({ bridge: connection_bridge() });

  test('pages until the total is listed, shows a key listed twice once at its first place with its later fields', async ({ page }) => {
    await page.goto('/');
    const bridge = stand_in(page);
    await bridge.answerOnce('gateway_request:keys', key_page(150, [
      key_record('k-1', { keyName: 'first name' }),
      key_record('k-2', { keyName: 'second', plainApiKey: undefined }),
      key_record('k-9', { status: 'disabled' }),
    ]));
    await bridge.answerOnce('gateway_request:keys', key_page(150, [
      key_record('k-3', { keyName: 'third', keyPrefix: '' }),
      key_record('k-1', { keyName: 'later name', keyPrefix: 'sk-new' }),
    ]));
    await open_dialog(page, 'codex-cli');
    await expect(key_cards(page)).toHaveCount(3);
    const calls = await bridge.calls('gateway_request:keys');
    expect(calls.map(payload_of)).toEqual([
      { pageNo: 1, pageSize: 100, status: 'active' },
      { pageNo: 2, pageSize: 100, status: 'active' },
    ]);
    await expect(key_cards(page).locator('.api-key-card-copy')).toHaveText([
      'later namesk-new••••••••',
      'secondThe server did not return the complete key.',
      'third••••••••',
    ]);
    await expect(key_cards(page).nth(1)).toBeDisabled();
    await expect(key_cards(page).nth(1).locator('.api-key-card-status')).toHaveText('Unavailable');
    // Two usable keys: none is chosen for the user.
    await expect(dialog(page).getByRole('button', { name: 'Next' })).toBeDisabled();
    await key_cards(page).nth(2).click();
    await expect(key_cards(page).nth(2)).toHaveAttribute('aria-checked', 'true');
    await expect(key_cards(page).nth(2).locator('.api-key-card-status')).toHaveText('Selected');
    await expect(key_cards(page).nth(0).locator('.api-key-card-status')).toHaveText('Active');
    await expect(dialog(page).getByRole('button', { name: 'Next' })).toBeEnabled();
  });

  test('a gateway that ignores the page number and promises a huge total is asked twice', async ({ page }) => {
    await page.goto('/');
    const bridge = stand_in(page);
    await bridge.answer('gateway_request:keys', key_page(1_000_000, [key_record('k-1', { keyName: 'only' })]));
    await open_dialog(page, 'codex-cli');
    await expect(key_cards(page)).toHaveCount(1);
    expect((await bridge.calls('gateway_request:keys')).map((call) => payload_of(call).pageNo)).toEqual([1, 2]);
    // The one usable key is chosen already.
    await expect(key_cards(page).first()).toHaveAttribute('aria-checked', 'true');
    await expect(dialog(page).getByRole('button', { name: 'Next' })).toBeEnabled();
  });

  test('keys without a plain value: the empty state, the error, and refresh lists again', async ({ page }) => {
    await page.goto('/');
    const bridge = stand_in(page);
    await bridge.answer('gateway_request:keys', key_page(2, [key_record('k-1', { plainApiKey: ' ' }), key_record('k-2', { plainApiKey: undefined })]));
    await open_dialog(page, 'codex-cli');
    await expect(dialog(page).locator('.api-key-empty')).toContainText('No usable API key');
    await expect(dialog(page).locator('.api-key-empty')).toContainText('Create an active API key with a readable value in the Tavro console.');
    await expect(dialog(page).getByRole('alert')).toHaveText('No usable API key');
    await expect(key_cards(page)).toHaveCount(0);
    await bridge.answer('gateway_request:keys', one_key);
    await dialog(page).getByRole('button', { name: 'Refresh' }).click();
    await expect(key_cards(page)).toHaveCount(1);
    await expect(dialog(page).getByRole('alert')).toHaveCount(0);
  });

  test('a failed page is told above the empty state', async ({ page }) => {
    await page.goto('/');
    const bridge = stand_in(page);
    await bridge.answerOnce('gateway_request:keys', key_page(101, [key_record('k-1')]));
    await bridge.answerOnce('gateway_request:keys', { error: '{"code":"SYS_500","message":"Key listing failed","status":500}' });
    await open_dialog(page, 'codex-cli');
    await expect(dialog(page).getByRole('alert')).toHaveText('Key listing failed');
    await expect(dialog(page).locator('.api-key-empty')).toBeVisible();
  });

  test('a listing still running when the dialog is reopened for another agent is dropped', async ({ page }) => {
    await page.goto('/');
    const bridge = stand_in(page);
    await bridge.answer('gateway_request:keys', { hold: 'first' });
    await open_dialog(page, 'codex-cli');
    await expect(dialog(page).locator('.connection-loading')).toHaveText('Working…');
    await dialog(page).getByRole('button', { name: 'Cancel' }).click();
    await expect(dialog(page)).toHaveCount(0);
    await bridge.answer('gateway_request:keys', { hold: 'second' });
    await open_dialog(page, 'claude-cli');
    await expect(dialog(page).getByRole('heading')).toHaveText('Choose a model for Claude Code CLI');
    await bridge.release('first', key_page(1, [key_record('k-old', { keyName: 'codex listing' })]));
    await expect(dialog(page).locator('.connection-loading')).toBeVisible();
    await bridge.release('second', key_page(1, [key_record('k-new', { keyName: 'claude listing' })]));
    await expect(key_cards(page).locator('strong')).toHaveText(['claude listing']);
  });
});

test.describe('loading the models', () => {
  test.use({ bridge: connection_bridge() });

  // Each row: the agent, the answers that change, and what the dialog then shows.
  const rows: Array<[string, string, Record<string, unknown>, { step: 'key' | 'model'; alert?: string; models?: string[] }]> = [
    ['codex: a failed codex catalogue leaves the names to the key', 'codex-cli',
      { 'gateway_request:codexModels': { error: '{"code":"SYS_500","message":"down","status":500}' } },
      { step: 'model', models: ['All models (2)', 'gpt-5.4', 'gpt-5.4-mini'] }],
    ['claude desktop: a failed public catalogue is an empty one', 'claude-desktop',
      { 'gateway_request:publicModels': { error: '{"code":"SYS_500","message":"down","status":500}' } },
      { step: 'model', models: ['All models (1)', 'claude-sonnet-4'] }],
    ['workbuddy: a failed public catalogue fails the load', 'workbuddy',
      { 'gateway_request:publicModels': { error: '{"code":"SYS_500","message":"down","status":500}' } },
      { step: 'key', alert: 'Could not load the model categories. Please try again.' }],
    ['deepseek harness: the same', 'deepseek-harness',
      { 'gateway_request:publicModels': { error: '{"code":"SYS_500","message":"down","status":500}' } },
      { step: 'key', alert: 'Could not load the model categories. Please try again.' }],
    ['the key\'s models fail', 'claude-cli',
      { 'gateway_request:models': { error: '{"code":"401","message":"Invalid key [REDACTED]","status":401}' } },
      { step: 'key', alert: 'Invalid key [REDACTED]' }],
    ['the reasoning levels fail', 'codex-desktop',
      { 'local_command:codex_capabilities': { error: 'invalid_model: Invalid Codex directory' } },
      { step: 'key', alert: 'invalid_model: Invalid Codex directory' }],
  ];
  for (const [name, agent, answers, expected] of rows) {
    test(name, async ({ page }) => {
      await page.goto('/');
      const bridge = stand_in(page);
      for (const [key, outcome] of Object.entries(answers)) await bridge.answer(key, outcome as never);
      await open_dialog(page, agent);
      await next_step(page);
      if (expected.step === 'key') {
        await expect(dialog(page).getByRole('alert')).toHaveText(expected.alert!);
        await expect(dialog(page).locator('.connection-step-indicator .active')).toHaveText('Choose API key');
        await expect(dialog(page).getByRole('button', { name: 'Next' })).toBeEnabled();
        return;
      }
      await expect(dialog(page).locator('.connection-step-indicator .active')).toHaveText('Choose model');
      await dialog(page).locator('#connection-model').click();
      await expect(page.getByRole('option')).toHaveText(expected.models!);
    });
  }

  test('the three requests go out together, and the capabilities ask for every kept model', async ({ page }) => {
    await page.goto('/');
    const bridge = stand_in(page);
    await bridge.answer('gateway_request:models', { hold: 'models', then: models_answer(
      { id: 'gpt-5.4', supported_reasoning_levels: ['low', 'high'] }, 'deepseek-chat', 'claude-sonnet-4', 'text-embedding-3-small') });
    await bridge.answer('gateway_request:codexModels', { hold: 'codex', then: { ok: [
      { modelId: 'm-1', modelCode: 'deepseek-chat', modelName: 'DeepSeek Chat', defaultReasoningLevel: 'medium' }] } });
    await open_dialog(page, 'codex-cli');
    await next_step(page);
    await expect.poll(async () => [await bridge.held('models'), await bridge.held('codex')]).toEqual([1, 1]);
    expect(await bridge.calls('gateway_request:publicModels')).toEqual([]);
    const [models] = await bridge.calls('gateway_request:models');
    expect(models.args).toEqual({ operation: 'models', payload: {}, modelKey: planted });
    await bridge.release('codex');
    await bridge.release('models');
    await expect(dialog(page).locator('.codex-model-step')).toBeVisible();
    const [capabilities] = await bridge.calls('local_command:codex_capabilities');
    expect(payload_of(capabilities)).toEqual({
      entries: [{ id: 'gpt-5.4', levels: ['low', 'high'] }, { id: 'deepseek-chat', default: 'medium' }],
    });
  });
});

test.describe('the model step', () => {
  test.use({ bridge: connection_bridge() });

  test('all 129 models of a series are too many; one model clears it', async ({ page }) => {
    await page.goto('/');
    const bridge = stand_in(page);
    await bridge.answer('gateway_request:models', models_answer(...Array.from({ length: 129 }, (_, i) => `gpt-5.${i}`)));
    await open_dialog(page, 'codex-cli');
    await next_step(page);
    const select = dialog(page).locator('.connection-model');
    await expect(select).toContainText('129 models selected. The import limit is 128. Choose a single model instead.');
    await expect(select.locator('.MuiInputBase-root')).toHaveClass(/Mui-error/);
    await expect(confirm_button(page)).toBeDisabled();
    await dialog(page).locator('#connection-model').click();
    await page.getByRole('option', { name: 'gpt-5.7', exact: true }).click();
    await expect(select).not.toContainText('import limit');
    await expect(confirm_button(page)).toBeEnabled();
  });

  test('the series: a domestic choice outside the codex catalogue shows the note; change key goes back', async ({ page }) => {
    await page.goto('/');
    await open_dialog(page, 'codex-cli', { configuredModel: 'deepseek-chat' });
    await next_step(page);
    const cards = dialog(page).locator('.model-series-card');
    await expect(cards).toHaveText(['GPT seriesgpt-5.4 · gpt-5.4-mini', 'Domestic modelsDeepSeek, Kimi, GLM, Qwen, and more']);
    await expect(cards.nth(1)).toHaveClass(/active/);
    await expect(dialog(page).locator('.connection-compatibility-note')).toHaveText(
      'Some models are outside the ChatGPT (Codex) catalog. Confirm Responses compatibility before use.');
    await cards.nth(0).click();
    await expect(cards.nth(0)).toHaveAttribute('aria-checked', 'true');
    await expect(dialog(page).locator('.connection-compatibility-note')).toHaveCount(0);
    await expect(dialog(page).locator('#connection-model')).toHaveText('All models (2)');
    await dialog(page).getByRole('button', { name: 'Change key' }).click();
    await expect(dialog(page).locator('.connection-step-indicator .active')).toHaveText('Choose API key');
  });

  test('claude desktop without an accepted model says so and cannot confirm', async ({ page }) => {
    await page.goto('/');
    await stand_in(page).answer('gateway_request:models', models_answer('gpt-5.4', 'deepseek-chat', 'claude-deepseek-distill'));
    await open_dialog(page, 'claude-desktop', { desktopInstalled: true });
    await next_step(page);
    await expect(dialog(page).locator('.desktop-route-status')).toHaveText(
      'This key has no Claude models available for Claude Desktop. Choose another key.');
    await expect(dialog(page).locator('.model-series-grid')).toHaveCount(0);
    await expect(confirm_button(page)).toBeDisabled();
  });

  test('deepseek harness sends the chosen protocol and the labels of its models', async ({ page }) => {
    await page.goto('/');
    const bridge = stand_in(page);
    await bridge.answer('gateway_request:publicModels', { ok: [
      { modelId: 'm-1', modelCode: 'deepseek-chat', modelName: 'DeepSeek Chat', modelCapabilities: '1' },
      { modelId: 'm-2', modelCode: 'qwen-max', modelName: 'Qwen Max', modelCapabilities: '1, 1' },
      { modelId: 'm-3', modelCode: 'gpt-5.4', modelName: 'GPT', modelCapabilities: '1,2' },
    ] });
    await bridge.answer('gateway_request:models', models_answer('deepseek-chat', 'qwen-max', 'gpt-5.4'));
    await open_dialog(page, 'deepseek-harness', { configuredProtocol: 'anthropic-messages' });
    await next_step(page);
    const options = dialog(page).locator('.connection-protocol-option');
    await expect(options).toHaveText(['OpenAI Chat CompletionsRecommended', 'OpenAI Responses', 'Anthropic Messages']);
    await expect(options.nth(2)).toHaveClass(/active/);
    await options.nth(1).click();
    await expect(options.nth(1)).toHaveClass(/active/);
    await expect(dialog(page).locator('#connection-model')).toHaveText('All text models (2)');
    await dialog(page).getByRole('button', { name: 'Import models' }).click();
    await expect(dialog(page).getByRole('heading')).toHaveText('Tavro configured');
    await expect(dialog(page)).toContainText('Open DeepSeek Harness and choose a Tavro model in its model picker.');
    const [preview] = await bridge.calls('local_command:connection_preview');
    expect(payload_of(preview)).toEqual({
      agentId: 'deepseek-harness', apiKey: planted, model: 'deepseek-chat', models: ['deepseek-chat', 'qwen-max'],
      protocol: 'openai-responses', modelLabels: { 'deepseek-chat': 'DeepSeek Chat', 'qwen-max': 'Qwen Max' },
    });
  });
});

test.describe('confirming', () => {
  test.use({ bridge: connection_bridge() });

  test('the success view: the preview in its order, the plan dropped, and the terminal opened once', async ({ page }) => {
    const console_lines = record_console(page);
    await page.goto('/');
    const bridge = stand_in(page);
    await bridge.answer('local_command:codex_capabilities', { ok: {
      'gpt-5.4': { levels: ['low', 'medium', 'high', 'xhigh'], default: 'xhigh' }, 'gpt-5.4-mini': null } });
    await bridge.answer('local_command:agent_launch', { hold: 'launch', then: { ok: { agentId: 'codex-cli', launched: true, installPath: '/x' } } });
    await open_dialog(page, 'codex-cli', { codexLoginAvailable: true, configuredModel: 'gpt-5.4-mini', configuredEffort: 'high' });
    await next_step(page);
    await expect(dialog(page).getByRole('heading')).toHaveText('Choose a model for ChatGPT');
    const keep = dialog(page).getByRole('checkbox', { name: 'Keep ChatGPT signed in' });
    await expect(keep).toBeChecked();
    await expect(dialog(page).locator('.connection-codex-login .muted')).toContainText('Requires a ChatGPT login.');
    await keep.uncheck();
    await expect(dialog(page).locator('.connection-codex-login .muted')).toContainText('API key mode replaces the login in auth.json.');
    // The configured model is the default; it has no levels, so no effort is offered.
    await expect(dialog(page).locator('#connection-effort')).toHaveCount(0);
    await dialog(page).locator('#connection-model').click();
    await page.getByRole('option', { name: 'gpt-5.4', exact: true }).click();
    await expect(dialog(page).locator('#connection-effort')).toHaveText('Extra high');
    await dialog(page).locator('#connection-effort').click();
    await page.getByRole('option', { name: 'Medium' }).click();
    await confirm_button(page).click();

    await expect(dialog(page).getByRole('heading')).toHaveText('Connected');
    await expect(dialog(page)).toContainText('Codex CLI is connected to Tavro.');
    await expect(dialog(page).getByRole('alert')).toHaveText(
      'Fully restart Codex to reload models and reasoning levels. The CLI background server may also need a restart.');
    const [preview] = await bridge.calls('local_command:connection_preview');
    expect(Object.keys(payload_of(preview))).toEqual(
      ['agentId', 'apiKey', 'model', 'models', 'preserveCodexLogin', 'reasoning', 'reasoningEffort']);
    expect(payload_of(preview)).toEqual({
      agentId: 'codex-cli', apiKey: planted, model: 'gpt-5.4', models: ['gpt-5.4'], preserveCodexLogin: false,
      reasoning: { 'gpt-5.4': { levels: ['low', 'medium', 'high', 'xhigh'], default: 'xhigh' } }, reasoningEffort: 'medium',
    });
    const order = (await bridge.calls()).filter((c) => c.command === 'local_command').map((c) => c.operation).slice(-4);
    expect(order).toEqual(['detect', 'connection_preview', 'connection_apply', 'connection_cancel']);
    expect(payload_of((await bridge.calls('local_command:connection_apply'))[0])).toEqual({ planId: 'plan-1' });
    expect(payload_of((await bridge.calls('local_command:connection_cancel'))[0])).toEqual({ planId: 'plan-1' });

    const detects = (await bridge.calls('local_command:detect')).length;
    const open = dialog(page).getByRole('button', { name: 'Open terminal' });
    await open.evaluate((button: HTMLElement) => {
      button.click();
      button.click();
    });
    await expect.poll(() => bridge.held('launch')).toBe(1);
    await bridge.release('launch');
    await expect(page.locator('.feedback-message')).toHaveText('Terminal opened');
    await expect(dialog(page)).toHaveCount(0);
    expect(await bridge.calls('local_command:agent_launch')).toHaveLength(1);
    // The workspace refreshes its cards, without the balance.
    await expect.poll(async () => (await bridge.calls('local_command:detect')).length).toBe(detects + 6);
    expect(await bridge.calls('gateway_request:balance')).toHaveLength(1);
    expect(await key_leaks(page, console_lines, planted)).toEqual({ text: false, attribute: false, storage: false, console: false });
  });

  test('a double confirm sends one preview and one apply', async ({ page }) => {
    await page.goto('/');
    const bridge = stand_in(page);
    await bridge.answer('local_command:connection_preview', { hold: 'preview', then: preview_answer() });
    await open_dialog(page, 'claude-cli');
    await next_step(page);
    await expect(dialog(page).locator('#connection-model')).toHaveText('All models (1)');
    await confirm_button(page).evaluate((button: HTMLElement) => {
      button.click();
      button.click();
    });
    await expect.poll(() => bridge.held('preview')).toBe(1);
    await expect(confirm_button(page)).toBeDisabled();
    await expect(dialog(page).getByRole('button', { name: 'Cancel' })).toBeDisabled();
    await page.keyboard.press('Escape');
    await expect(dialog(page)).toBeVisible();
    await bridge.release('preview');
    await expect(dialog(page).getByRole('heading')).toHaveText('Connected');
    expect(await bridge.calls('local_command:connection_preview')).toHaveLength(1);
    expect(await bridge.calls('local_command:connection_apply')).toHaveLength(1);
    await expect(dialog(page).getByRole('alert')).toHaveText('Install or restart the target Agent before continuing.');
    await dialog(page).getByRole('button', { name: 'Done' }).click();
    await expect(dialog(page)).toHaveCount(0);
  });

  test('a preview with nothing to write closes the dialog with a notice and still drops the plan', async ({ page }) => {
    await page.goto('/');
    const bridge = stand_in(page);
    await bridge.answer('local_command:connection_preview', preview_answer(0));
    await open_dialog(page, 'codex-cli');
    await next_step(page);
    await confirm_button(page).click();
    await expect(page.locator('.feedback-message')).toHaveText('No changes to write.');
    await expect(dialog(page)).toHaveCount(0);
    expect(await bridge.calls('local_command:connection_apply')).toEqual([]);
    await expect.poll(async () => (await bridge.calls('local_command:connection_cancel')).map(payload_of)).toEqual([{ planId: 'plan-1' }]);
  });

  test('a failed apply is told, the plan is still dropped, and the user can confirm again', async ({ page }) => {
    await page.goto('/');
    const bridge = stand_in(page);
    await bridge.answerOnce('local_command:connection_apply', { error: 'plan_stale: A source file changed; preview again' });
    await open_dialog(page, 'codex-cli');
    await next_step(page);
    await confirm_button(page).click();
    await expect(dialog(page).getByRole('alert')).toHaveText('plan_stale: A source file changed; preview again');
    await expect.poll(async () => (await bridge.calls('local_command:connection_cancel')).map(payload_of)).toEqual([{ planId: 'plan-1' }]);
    await expect(dialog(page).locator('.connection-step-indicator .active')).toHaveText('Choose model');
    await confirm_button(page).click();
    await expect(dialog(page).getByRole('heading')).toHaveText('Connected');
    expect(await bridge.calls('local_command:connection_apply')).toHaveLength(2);
  });

  // Each row: what changes at confirm, the text shown, and whether a plan was made (and so dropped).
  const failures: Array<[string, string, Record<string, unknown>, Record<string, unknown>, string, boolean]> = [
    ['the preview finds the agent gone', 'codex-cli', {}, {
      'local_command:connection_preview': { error: 'agent_not_found: Install the CLI before connecting' } },
      'Click Download to install Codex CLI, then connect again.', false],
    ['the fresh detect finds it gone', 'claude-cli', { available: false }, {},
      'Click Download to install Claude Code CLI, then connect again.', false],
    ['the fresh detect finds the CLI failing', 'claude-cli', { available: false, versionStatus: 'command_failed' }, {},
      'The CLI check failed. Repair the installation or check PATH, then verify the command runs and try again.', false],
    ['the codex login changed since opening', 'codex-desktop', { codexLoginAvailable: true }, {},
      'Codex sign-in status changed. Close this dialog and reconnect to confirm the login mode.', false],
    ['a known code is told in the page\'s words', 'codex-cli', {}, {
      'local_command:connection_preview': { error: 'codex_provider_conflict: Existing tavro_connect provider is not managed by Tavro' } },
      'An existing Codex provider conflicts with Tavro. Check model_providers in config.toml. No changes were made.', false],
    ['an apply that finds the agent gone', 'codex-cli', {}, {
      'local_command:connection_apply': { error: 'agent_not_found: Install the CLI before connecting' } },
      'Click Download to install Codex CLI, then connect again.', true],
  ];
  for (const [name, agent, fresh, answers, shown, planned] of failures) {
    test(`confirm fails: ${name}`, async ({ page }) => {
      const console_lines = record_console(page);
      await page.goto('/');
      const bridge = stand_in(page);
      for (const [key, outcome] of Object.entries(answers)) await bridge.answer(key, outcome as never);
      await open_dialog(page, agent);
      await next_step(page);
      await bridge.answer('local_command:detect', { ok: detection(agent, fresh) });
      await confirm_button(page).click();
      await expect(dialog(page).getByRole('alert')).toHaveText(shown);
      await expect(dialog(page).locator('.connection-step-indicator .active')).toHaveText('Choose model');
      await expect(confirm_button(page)).toBeEnabled();
      expect((await bridge.calls('local_command:connection_cancel')).length).toBe(planned ? 1 : 0);
      expect(await key_leaks(page, console_lines, planted)).toEqual({ text: false, attribute: false, storage: false, console: false });
    });
  }

  test('an error text that carries the key never shows it', async ({ page }) => {
    await page.goto('/');
    const bridge = stand_in(page);
    await bridge.answer('local_command:connection_preview', { error: `invalid_key: Invalid API key ${planted}` });
    await open_dialog(page, 'claude-cli');
    await next_step(page);
    await confirm_button(page).click();
    await expect(dialog(page).getByRole('alert')).toHaveText('invalid_key: Invalid API key [REDACTED]');
    expect(await key_leaks(page, [], planted)).toEqual({ text: false, attribute: false, storage: false, console: false });
  });
});

test.describe('switching the model of a connected agent', () => {
  test.use({
    bridge: connection_bridge({
      'local_command:agent_launch': { error: 'launch_failed: No terminal could be started' },
    }),
  });

  test('a failed launch is told in the success view; done then closes it', async ({ page }) => {
    await page.goto('/');
    const bridge = stand_in(page);
    await bridge.answer('local_command:detect', { ok: detection('claude-cli', {
      connected: true, restoreBackupId: 'b-0', configuredModel: 'claude-sonnet-4' }) });
    await page.getByRole('button', { name: 'Refresh' }).click();
    const claude = page.locator('[data-agent-id="claude-cli"]');
    await claude.getByRole('button', { name: 'Switch model' }).click();
    await expect(dialog(page)).toBeVisible();
    await next_step(page);
    await confirm_button(page).click();
    await expect(dialog(page).getByRole('heading')).toHaveText('Connected');
    expect(payload_of((await bridge.calls('local_command:connection_preview'))[0])).toMatchObject({ model: 'claude-sonnet-4' });
    await dialog(page).getByRole('button', { name: 'Open terminal' }).click();
    await expect(dialog(page).getByRole('alert').last()).toHaveText('launch_failed: No terminal could be started');
    await dialog(page).getByRole('button', { name: 'Done' }).click();
    await expect(dialog(page)).toHaveCount(0);
  });
});
