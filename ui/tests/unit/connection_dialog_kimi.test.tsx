// Kimi Code has no card in the workspace, so its roads through the connection
// dialog are tried here, on the component with the stand-in bridge.
import { fireEvent, render, screen, waitFor } from '@testing-library/react';
import { beforeEach, describe, expect, test, vi } from 'vitest';

import { load_page, type StandIn } from './page_modules';

const planted = 'sk-kimi-planted-0123456789';
const keys = {
  ok: { pageNo: 1, pageSize: 100, total: 1, records: [
    { apiKeyId: 'k-1', keyName: 'main', keyPrefix: 'sk-ki', status: 'active', plainApiKey: planted },
  ] },
};
const models = (...ids: string[]) => ({ ok: { object: 'list', data: ids.map((id) => ({ id })) } });
const detection = {
  agentId: 'kimi-code', home: '/home/u/.kimi', configPath: '/home/u/.kimi/config.toml', available: true,
  desktopInstalled: false, cliInstalled: true, connected: false, configuredModel: 'moonshot-8k', restoreBackupId: null,
  version: '1.0.0', versionSource: 'cli-command', versionKind: 'application', versionTarget: 'cli', versionStatus: 'ok',
};

let stand_in: StandIn;
let on_close: ReturnType<typeof vi.fn<() => void>>;
let on_complete: ReturnType<typeof vi.fn<() => void>>;

async function open(action: 'connect' | 'switchModel') {
  const page = await load_page({ in_shell: true });
  stand_in = page.stand_in;
  stand_in.answer('gateway_request:keys', keys);
  stand_in.answer('local_command:detect', { ok: detection });
  stand_in.answer('local_command:connection_cancel', { ok: { planId: 'p-1', cancelled: true } });
  const { ConnectionDialog } = await import('../../src/connection/ConnectionDialog');
  const { FeedbackToastProvider } = await import('../../src/feedback/FeedbackToastProvider');
  on_close = vi.fn<() => void>();
  on_complete = vi.fn<() => void>();
  return () =>
    render(
      <FeedbackToastProvider>
        <ConnectionDialog
          agent={{ id: 'kimi-code', name: 'Kimi Code', action }}
          detection={detection as never}
          onClose={on_close}
          onComplete={on_complete}
        />
      </FeedbackToastProvider>,
    );
}

const payloads = (key: string) => stand_in.calls(key).map((call) => (call.args as { payload: unknown }).payload);
const next = async () => {
  const button = await screen.findByRole('button', { name: 'Next' });
  await waitFor(() => expect((button as HTMLButtonElement).disabled).toBe(false));
  fireEvent.click(button);
};

describe('Kimi Code in the connection dialog', () => {
  beforeEach(() => {
    document.body.innerHTML = '';
  });

  test('connect goes from the key step straight to the preview with every kept model', async () => {
    const mount = await open('connect');
    stand_in.answer('gateway_request:models', models('kimi-k2', 'claude-3-haiku', 'moonshot-8k'));
    stand_in.answer('local_command:connection_preview', { ok: { planId: 'p-1', changes: [{ path: 'x', kind: 'update' }] } });
    stand_in.answer('local_command:connection_apply', { ok: { restartRequired: true } });
    mount();
    await next();
    await screen.findByText('Connected');
    expect(payloads('local_command:connection_preview')).toEqual([
      { agentId: 'kimi-code', apiKey: planted, model: 'moonshot-8k', models: ['kimi-k2', 'moonshot-8k'] },
    ]);
    expect(stand_in.calls('local_command:codex_capabilities')).toEqual([]);
    expect(stand_in.calls('gateway_request:publicModels')).toEqual([]);
    expect(screen.getByText('Kimi Code is connected to Tavro.')).toBeTruthy();
    expect(screen.getByText('Install or restart the target Agent before continuing.')).toBeTruthy();
    expect(payloads('local_command:connection_cancel')).toEqual([{ planId: 'p-1' }]);
    expect(document.body.innerHTML.includes(planted)).toBe(false);
    fireEvent.click(screen.getByRole('button', { name: 'Done' }));
    expect(on_complete).toHaveBeenCalledTimes(1);
    expect(on_close).not.toHaveBeenCalled();
  });

  test('a refused preview is shown unchanged in the key step', async () => {
    const mount = await open('connect');
    stand_in.answer('gateway_request:models', models(...Array.from({ length: 129 }, (_, i) => `kimi-${i}`)));
    stand_in.answer('local_command:connection_preview', { error: 'invalid_model: Select between 1 and 128 models' });
    mount();
    await next();
    const alert = await screen.findByText('invalid_model: Select between 1 and 128 models');
    expect(alert).toBeTruthy();
    expect(payloads('local_command:connection_preview')[0]).toMatchObject({ model: 'kimi-0' });
    expect(screen.getByText('Choose API key').className).toBe('active');
    expect(screen.getByRole('radio', { name: /main/ })).toBeTruthy();
    expect(stand_in.calls('local_command:connection_cancel')).toEqual([]);
  });

  test('no kept model: the key step says so and nothing is previewed', async () => {
    const mount = await open('connect');
    stand_in.answer('gateway_request:models', models('claude-3-haiku', 'gpt-5'));
    mount();
    await next();
    await screen.findByText('No usable models were found for this Agent.');
    expect(stand_in.calls('local_command:detect')).toEqual([]);
    expect(stand_in.calls('local_command:connection_preview')).toEqual([]);
  });

  test('switch model shows the model step without series cards', async () => {
    const mount = await open('switchModel');
    stand_in.answer('gateway_request:models', models('kimi-k2', 'moonshot-8k'));
    mount();
    await next();
    await screen.findByText('Choose a model for Kimi');
    expect(document.querySelector('.model-series-grid')).toBeNull();
    expect(screen.getByRole('combobox').textContent).toBe('All models (2)');
    expect(stand_in.calls('local_command:connection_preview')).toEqual([]);
  });
});
