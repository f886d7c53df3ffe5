// Support tickets in the English page, against the stand-in bridge in real Chromium,
// whose own form-data encoder builds the body of a ticket with files.
import type { Page } from '@playwright/test';

import { expect, stand_in, test, type Outcome } from './fixtures';

const user = { userId: 'u-1', email: 'user@example.com', nickname: 'Test User' };
const PNG = 'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==';
const captcha = (id: string) => ({ ok: { captchaId: id, imageBase64: PNG } });
const config = (maxCountPerMessage?: number) => ({
  ok: {
    categories: [
      { code: 1, labelEn: 'Account' },
      { code: 4, labelEn: 'Connection' },
    ],
    ...(maxCountPerMessage === undefined ? {} : { maxCountPerMessage }),
  },
});
const rejected = (code: string, message = 'refused') => ({ error: JSON.stringify({ code, message, status: 400 }) });

function ticket_record(n: number, status = 'open') {
  return {
    ticketNo: `T-${1000 + n}`,
    title: `Ticket ${n}`,
    category: 1,
    status,
    createdAt: '2026-01-02 03:04',
    lastMessageAt: `2026-01-0${(n % 9) + 1} 10:00`,
  };
}

function page_answer(page_no: number, total: number, count: number) {
  const records = Array.from({ length: count }, (_, i) => ticket_record((page_no - 1) * 8 + i + 1));
  return { ok: { pageNo: page_no, pageSize: 8, total, records } };
}

interface Detail {
  status?: string;
  description?: string;
  messages?: Array<{ senderType: string; contentMarkdown: string }>;
  attachments?: Array<{ attachmentId: string; fileName: string }>;
  title?: string;
}

function detail({ status = 'open', description = 'It times out.', messages = [], attachments = [], title = 'Timeout' }: Detail) {
  return {
    ticket: { ...ticket_record(7, status), ticketNo: 'T-7', title },
    description,
    attachments,
    messages: messages.map((message, i) => ({ messageId: `M-${i}`, createdAt: `2026-02-0${i + 1} 09:00`, ...message })),
  };
}

// `table`: lasting answers; `queued`: answers used once each, in order, before those.
async function open_support(page: Page, table: Record<string, Outcome> = {}, queued: Array<[string, Outcome]> = []) {
  await page.addInitScript(() => localStorage.setItem('tavro.language', 'en'));
  await page.goto('/');
  const bridge = stand_in(page);
  await bridge.answer('session_restore', { ok: user });
  for (const [key, outcome] of Object.entries(table)) await bridge.answer(key, outcome);
  for (const [key, outcome] of queued) await bridge.answerOnce(key, outcome);
  await page.locator('.support-pill').click();
  return bridge;
}

test.use({ bridge: { session_restore: { ok: user } } });

const dialog = (page: Page) => page.getByRole('dialog');
const tickets = (page: Page) => dialog(page).locator('.ticket-list-item strong');
const previous = (page: Page) => dialog(page).getByRole('button', { name: 'Previous' });
const next = (page: Page) => dialog(page).getByRole('button', { name: 'Next' });

test.describe('the list', () => {
  test('17 tickets in pages of 8: Previous and Next, the last page with one ticket', async ({ page }) => {
    const bridge = await open_support(page, {}, [
      ['gateway_request:ticketPage', page_answer(1, 17, 8)],
      ['gateway_request:ticketPage', page_answer(2, 17, 8)],
      ['gateway_request:ticketPage', page_answer(3, 17, 1)],
    ]);
    await expect(dialog(page).getByRole('heading', { name: 'Support tickets' })).toBeVisible();
    await expect(tickets(page)).toHaveCount(8);
    await expect(dialog(page).locator('.ticket-list-item').first()).toHaveText('Ticket 1T-1001 · 2026-01-02 10:00Pending');
    await expect(previous(page)).toBeDisabled();
    await expect(next(page)).toBeEnabled();
    await expect(dialog(page).locator('.ticket-pagination')).toContainText('Page 1');
    await next(page).click();
    await expect(tickets(page).first()).toHaveText('Ticket 9');
    await next(page).click();
    await expect(tickets(page)).toHaveText(['Ticket 17']);
    await expect(next(page)).toBeDisabled();
    await expect(previous(page)).toBeEnabled();
    const payloads = (await bridge.calls('gateway_request:ticketPage')).map((call) => call.args.payload);
    expect(payloads).toEqual([1, 2, 3].map((pageNo) => ({ pageNo, pageSize: 8 })));
  });

  const pagings: Array<[string, Outcome[], number, string | null]> = [
    ['8 tickets in all show no paging', [page_answer(1, 8, 8)], 0, null],
    ['an empty page above 1 keeps the paging with Previous', [page_answer(1, 17, 8), page_answer(2, 8, 0)], 1, 'You have no tickets on this page.'],
    ['no tickets at all', [page_answer(1, 0, 0)], 0, 'You have no tickets on this page.'],
  ];
  for (const [name, answers, clicks, empty_text] of pagings) {
    test(name, async ({ page }) => {
      await open_support(page, {}, answers.map((answer) => ['gateway_request:ticketPage', answer] as [string, Outcome]));
      await expect(dialog(page).locator('.ticket-list, .ticket-content p.muted')).toBeVisible();
      for (let i = 0; i < clicks; i++) await next(page).click();
      if (empty_text === null) {
        await expect(tickets(page)).toHaveCount(8);
        await expect(dialog(page).locator('.ticket-pagination')).toHaveCount(0);
      } else {
        await expect(dialog(page).getByText(empty_text)).toBeVisible();
        await expect(previous(page)).toHaveCount(clicks > 0 ? 1 : 0);
        if (clicks > 0) await expect(previous(page)).toBeEnabled();
      }
    });
  }

  test('a failed load offers Retry, which loads again', async ({ page }) => {
    await open_support(page, { 'gateway_request:ticketPage': page_answer(1, 2, 2) }, [['gateway_request:ticketPage', rejected('500')]]);
    await expect(dialog(page).getByRole('alert')).toContainText('Could not load your tickets.');
    await dialog(page).getByRole('button', { name: 'Retry' }).click();
    await expect(tickets(page)).toHaveText(['Ticket 1', 'Ticket 2']);
  });
});

test.describe('a ticket', () => {
  const threads: Array<[string, Detail, string[]]> = [
    [
      'the description repeated as the first message is shown once',
      { description: 'It times out.', messages: [{ senderType: 'user', contentMarkdown: 'It times out.' }, { senderType: 'admin', contentMarkdown: 'Which model?' }] },
      ['You2026-02-01 09:00It times out.', 'Tavro Support2026-02-02 09:00Which model?'],
    ],
    [
      'a description that differs opens the conversation as yours',
      { description: 'First words.', messages: [{ senderType: 'system', contentMarkdown: 'Ticket opened.' }] },
      ['YouFirst words.', 'System2026-02-01 09:00Ticket opened.'],
    ],
    ['an empty description adds nothing', { description: '', messages: [{ senderType: 'user', contentMarkdown: 'Hi' }] }, ['You2026-02-01 09:00Hi']],
  ];
  for (const [name, given, shown] of threads) {
    test(name, async ({ page }) => {
      const bridge = await open_support(page, {
        'gateway_request:ticketPage': page_answer(1, 1, 1),
        'gateway_request:ticketDetail': { ok: detail(given) },
      });
      await tickets(page).first().click();
      await expect(dialog(page).getByRole('heading', { name: 'Ticket details' })).toBeVisible();
      await expect(page.getByRole('list', { name: 'Conversation' }).locator('> li')).toHaveText(shown);
      expect((await bridge.calls('gateway_request:ticketDetail')).map((call) => call.args.payload)).toEqual([{ ticketNo: 'T-1001' }]);
    });
  }

  test('the heading, the files and a closed ticket without a reply form; back keeps the page', async ({ page }) => {
    await open_support(
      page,
      {
        'gateway_request:ticketPage': page_answer(2, 17, 8),
        'gateway_request:ticketDetail': { ok: detail({ status: 'closed', attachments: [{ attachmentId: 'A-1', fileName: 'trace.log' }] }) },
      },
      [['gateway_request:ticketPage', page_answer(1, 17, 8)]],
    );
    await next(page).click();
    await tickets(page).first().click();
    await expect(dialog(page).locator('.ticket-thread-heading')).toHaveText('T-7TimeoutClosed');
    await expect(dialog(page).getByRole('region', { name: 'Attachments' }).locator('li')).toHaveText(['trace.log']);
    await expect(dialog(page).locator('.ticket-reply-form')).toHaveCount(0);
    await dialog(page).getByRole('button', { name: 'Back to tickets' }).click();
    await expect(dialog(page).locator('.ticket-pagination')).toContainText('Page 2');
  });

  test('titles and messages holding HTML are shown as text', async ({ page }) => {
    const html = '<img src=x onerror="window.__hacked=1"><b>bold</b> **not bold**';
    await open_support(page, {
      'gateway_request:ticketPage': { ok: { pageNo: 1, pageSize: 8, total: 1, records: [{ ...ticket_record(1), title: html }] } },
      'gateway_request:ticketDetail': {
        ok: detail({ title: html, description: '', messages: [{ senderType: 'admin', contentMarkdown: `${html}\nline two` }] }),
      },
    });
    await expect(tickets(page)).toHaveText([html]);
    await tickets(page).first().click();
    const message = dialog(page).locator('.ticket-messages p');
    await expect(message).toHaveText(`${html}\nline two`);
    await expect(dialog(page).locator('.ticket-thread-heading h3')).toHaveText(html);
    expect(await dialog(page).locator('img, b, strong:not(.ticket-message-header strong)').count()).toBe(0);
    expect(await page.evaluate(() => (window as unknown as { __hacked?: number }).__hacked)).toBeUndefined();
    expect(await message.evaluate((p) => p.textContent)).toBe(`${html}\nline two`);
  });
});

const reply_box = (page: Page) => page.getByPlaceholder('Write your reply');
const send_reply = (page: Page) => dialog(page).getByRole('button', { name: 'Send reply' });
const code_box = (page: Page) => page.getByPlaceholder('Enter the digits shown');

async function open_ticket(page: Page) {
  const bridge = await open_support(page, {
    'gateway_request:ticketPage': page_answer(1, 1, 1),
    'gateway_request:ticketDetail': { ok: detail({}) },
  });
  await tickets(page).first().click();
  await expect(reply_box(page)).toBeVisible();
  return bridge;
}

test.describe('a reply', () => {
  test('the captcha appears only once the gateway asks for it, is renewed after a wrong code and goes after success', async ({ page }) => {
    const bridge = await open_ticket(page);
    await expect(code_box(page)).toHaveCount(0);
    await bridge.answerOnce('gateway_request:ticketReply', rejected('SUPPORT_TICKET_REPLY_CAPTCHA_REQUIRED'));
    await bridge.answerOnce('gateway_request:ticketReply', rejected('SUPPORT_TICKET_CAPTCHA_001'));
    await bridge.answerOnce('gateway_request:ticketCaptcha', captcha('c-1'));
    await bridge.answerOnce('gateway_request:ticketCaptcha', captcha('c-2'));
    await bridge.answerOnce('gateway_request:ticketReply', {
      ok: detail({ messages: [{ senderType: 'user', contentMarkdown: 'It times out.' }, { senderType: 'user', contentMarkdown: 'Still broken' }] }),
    });
    expect(await bridge.calls('gateway_request:ticketCaptcha')).toEqual([]);

    await reply_box(page).fill('  Still broken  ');
    await send_reply(page).click();
    await expect(dialog(page).locator('.ticket-form-footer [role="alert"]')).toHaveText('Enter the verification code below to send your reply.');
    await expect(dialog(page).getByRole('img', { name: 'Verification code image' })).toBeVisible();
    await expect(reply_box(page)).toHaveValue('  Still broken  ');
    await expect(send_reply(page)).toBeDisabled();

    await code_box(page).fill('1234');
    await send_reply(page).click();
    await expect(dialog(page).locator('.ticket-form-footer [role="alert"]')).toHaveText(
      'The verification code is incorrect or has expired. Enter the new code.',
    );
    await expect(code_box(page)).toHaveValue('');
    await expect.poll(async () => (await bridge.calls('gateway_request:ticketCaptcha')).length).toBe(2);

    await code_box(page).fill('5678');
    await send_reply(page).click();
    await expect(dialog(page).getByRole('alert').filter({ hasText: 'Reply sent.' })).toBeVisible();
    await expect(page.getByRole('list', { name: 'Conversation' }).locator('> li')).toHaveCount(2);
    await expect(reply_box(page)).toHaveValue('');
    await expect(code_box(page)).toHaveCount(0);
    const payloads = (await bridge.calls('gateway_request:ticketReply')).map((call) => call.args.payload);
    expect(payloads).toEqual([
      { ticketNo: 'T-1001', contentMarkdown: 'Still broken' },
      { ticketNo: 'T-1001', contentMarkdown: 'Still broken', captchaId: 'c-1', captchaCode: '1234' },
      { ticketNo: 'T-1001', contentMarkdown: 'Still broken', captchaId: 'c-2', captchaCode: '5678' },
    ]);
  });

  test('a failed captcha load says so and Refresh code loads another', async ({ page }) => {
    const bridge = await open_ticket(page);
    await bridge.answerOnce('gateway_request:ticketReply', rejected('SUPPORT_TICKET_REPLY_CAPTCHA_REQUIRED'));
    await bridge.answerOnce('gateway_request:ticketCaptcha', rejected('SUPPORT_TICKET_CAPTCHA_503'));
    await bridge.answer('gateway_request:ticketCaptcha', captcha('c-9'));
    await reply_box(page).fill('Hello');
    await send_reply(page).click();
    await expect(dialog(page).locator('.ticket-code-image')).toHaveText('Code unavailable');
    await expect(code_box(page)).toBeDisabled();
    await dialog(page).getByRole('button', { name: 'Refresh code' }).click();
    await expect(dialog(page).getByRole('img', { name: 'Verification code image' })).toBeVisible();
    await expect(code_box(page)).toBeEnabled();
  });

  test('while it is sent: one call for two clicks, Sending…, and the dialog can be neither closed nor left', async ({ page }) => {
    const bridge = await open_ticket(page);
    await bridge.answer('gateway_request:ticketReply', { hold: 'reply' });
    await reply_box(page).fill('Hello');
    await page.evaluate(() => {
      const button = document.querySelector<HTMLButtonElement>('.ticket-submit')!;
      button.click();
      button.click();
    });
    await expect(dialog(page).getByRole('button', { name: 'Sending…' })).toBeDisabled();
    await expect(dialog(page).getByRole('button', { name: 'Close' })).toBeDisabled();
    await expect(dialog(page).getByRole('button', { name: 'Back to tickets' })).toBeDisabled();
    await expect(reply_box(page)).toBeDisabled();
    await page.keyboard.press('Escape');
    await page.mouse.click(5, 5);
    await expect(dialog(page)).toBeVisible();
    expect(await bridge.calls('gateway_request:ticketReply')).toHaveLength(1);
    await bridge.release('reply', { error: 'network_error: the connection was lost' });
    await expect(dialog(page).locator('.ticket-form-footer [role="alert"]')).toHaveText(
      'Could not confirm your reply. Check the conversation before trying again.',
    );
    await expect(reply_box(page)).toHaveValue('Hello');
    await page.keyboard.press('Escape');
    await expect(dialog(page)).toHaveCount(0);
  });
});

// ---- the new ticket ----

const subject = (page: Page) => page.getByPlaceholder('e.g. GPT-5-codex timeout');
const description = (page: Page) => page.getByPlaceholder('Describe the steps, any error messages, and what you expected.');
const category = (page: Page) => dialog(page).locator('select[name="category"]');
const submit_ticket = (page: Page) => dialog(page).getByRole('button', { name: 'Submit ticket' });
const picker = (page: Page) => dialog(page).getByLabel('Choose attachments');
const chosen = (page: Page) => dialog(page).getByRole('list', { name: 'Selected files' }).locator('li');
const attachments_alert = (page: Page) => dialog(page).locator('.ticket-attachments [role="alert"]');

async function open_create(page: Page, table: Record<string, Outcome> = {}) {
  const bridge = await open_support(page, {
    'gateway_request:ticketPage': page_answer(1, 0, 0),
    'gateway_request:ticketConfig': config(3),
    'gateway_request:ticketCaptcha': captcha('c-1'),
    ...table,
  });
  await dialog(page).getByRole('button', { name: 'New ticket' }).click();
  await expect(page.getByRole('dialog', { name: 'New ticket' })).toHaveAccessibleDescription(
    'Describe your issue and add any supporting files. You can follow replies in your ticket history.',
  );
  return bridge;
}

async function fill_ticket(page: Page, title = 'Codex stops', body = 'After ten minutes it stops.') {
  await subject(page).fill(title);
  await category(page).selectOption('Connection');
  await description(page).fill(body);
  await expect(dialog(page).getByRole('img', { name: 'Verification code image' })).toBeVisible();
  await code_box(page).fill('4821');
}

const file = (name: string, buffer: Buffer, mimeType = 'application/octet-stream') => ({ name, mimeType, buffer });

function part(boundary: string, head: string, content: Buffer | string): Buffer {
  return Buffer.concat([Buffer.from(`--${boundary}\r\n${head}\r\n\r\n`), Buffer.from(content), Buffer.from('\r\n')]);
}

test.describe('a new ticket', () => {
  test('with two files: the raw body the bridge receives, byte for byte, with its boundary header', async ({ page }) => {
    const bridge = await open_create(page, { create_ticket_with_attachments: { ok: detail({ attachments: [{ attachmentId: 'A-1', fileName: 'trace.log' }] }) } });
    const binary = Buffer.from(Array.from({ length: 512 }, (_, i) => (i * 7) % 256));
    const log = Buffer.from('line 1\r\nline 2\n--not a boundary--\n');
    await fill_ticket(page, '  Codex stops – émoji 😀  ', ' It stops.  ');
    await picker(page).setInputFiles([file('trace.bin', binary), file('trace.log', log, 'text/plain')]);
    await expect(chosen(page)).toHaveText(['trace.bin', 'trace.log']);
    await submit_ticket(page).click();

    await expect(page.getByRole('dialog', { name: 'Ticket details' })).toBeVisible();
    await expect(dialog(page).getByRole('alert').filter({ hasText: 'Ticket submitted.' })).toBeVisible();
    const [call] = await bridge.calls('create_ticket_with_attachments');
    const boundary = (call.options as { headers: Record<string, string> }).headers['x-tavro-boundary'];
    expect(Object.keys((call.options as { headers: object }).headers)).toEqual(['x-tavro-boundary']);
    expect(boundary).toMatch(/^[A-Za-z0-9'+\-._]{1,70}$/);
    const text = (name: string, value: string) => part(boundary, `Content-Disposition: form-data; name="${name}"`, value);
    const expected = Buffer.concat([
      text('category', '4'),
      text('title', 'Codex stops – émoji 😀'),
      text('description', 'It stops.'),
      text('captchaId', 'c-1'),
      text('captchaCode', '4821'),
      part(boundary, 'Content-Disposition: form-data; name="files"; filename="trace.bin"\r\nContent-Type: application/octet-stream', binary),
      part(boundary, 'Content-Disposition: form-data; name="files"; filename="trace.log"\r\nContent-Type: text/plain', log),
      Buffer.from(`--${boundary}--\r\n`),
    ]);
    expect(Buffer.from((call.args as unknown as { bytes: number[] }).bytes).equals(expected)).toBe(true);
    expect(await bridge.calls('gateway_request:ticketCreate')).toEqual([]);
    // The new ticket's answer is shown as it came: no further call.
    expect(await bridge.calls('gateway_request:ticketDetail')).toEqual([]);
    await dialog(page).getByRole('button', { name: 'Back to tickets' }).click();
    await expect(dialog(page).getByRole('alert')).toHaveCount(0);
  });

  // The encoder's content type made to carry another boundary: the page refuses it itself.
  const content_types: Array<[string, string]> = [
    ['a boundary the native side would refuse', 'multipart/form-data; boundary="two words"'],
    ['no boundary at all', 'multipart/form-data'],
  ];
  for (const [name, content_type] of content_types) {
    test(`with files and ${name}: no call, and the form's fallback`, async ({ page }) => {
      await page.addInitScript((type) => {
        const Encoded = window.Response;
        window.Response = class extends Encoded {
          get headers() {
            const headers = new Headers(super.headers);
            headers.set('content-type', type);
            return headers;
          }
        };
      }, content_type);
      const bridge = await open_create(page);
      await fill_ticket(page);
      await picker(page).setInputFiles([file('a.txt', Buffer.from('a'), 'text/plain')]);
      await submit_ticket(page).click();
      await expect(dialog(page).locator('.ticket-form-footer [role="alert"]')).toHaveText(
        'Could not confirm your ticket. Check your ticket list before trying again.',
      );
      await expect(chosen(page)).toHaveText(['a.txt']);
      expect(await bridge.calls('create_ticket_with_attachments')).toEqual([]);
      expect(await bridge.calls('gateway_request:ticketCreate')).toEqual([]);
    });
  }

  test('without files it goes through ticketCreate with the trimmed fields', async ({ page }) => {
    const bridge = await open_create(page, { 'gateway_request:ticketCreate': { ok: detail({}) } });
    await fill_ticket(page, ' Codex stops ', ' It stops. ');
    await submit_ticket(page).click();
    await expect(dialog(page).getByRole('alert').filter({ hasText: 'Ticket submitted.' })).toBeVisible();
    const [call] = await bridge.calls('gateway_request:ticketCreate');
    expect(call.args.payload).toEqual({ category: 4, title: 'Codex stops', description: 'It stops.', captchaId: 'c-1', captchaCode: '4821' });
  });

  // [name, maxCountPerMessage, picks of [name, size], files kept, warning]
  const picks: Array<[string, number | undefined, Array<Array<[string, number]>>, string[], string | null]> = [
    ['two more on two of three are refused in the plural', 3, [[['a', 1], ['b', 2]], [['c', 3], ['d', 4]]], ['a', 'b'], 'You can attach up to 3 files per ticket.'],
    ['two at once with a limit of one are refused in the singular', 1, [[['a', 1], ['b', 2]]], [], 'You can attach up to 1 file per ticket.'],
    ['an empty file refuses the whole pick', 3, [[['a', 1]], [['b', 2], ['empty', 0]]], ['a'], 'Empty files cannot be attached. Choose a file with content.'],
    ['the same file twice, one pick after another', 3, [[['a', 1]], [['a', 1]]], ['a', 'a'], null],
  ];
  for (const [name, limit, rounds, kept, warning] of picks) {
    test(`files: ${name}`, async ({ page }) => {
      await open_create(page, { 'gateway_request:ticketConfig': config(limit) });
      await expect(dialog(page).locator('.ticket-attachments p').first()).toHaveText(
        `Add screenshots, logs or exported files. Up to ${limit} ${limit === 1 ? 'file' : 'files'} per ticket.`,
      );
      for (const round of rounds) {
        await picker(page).setInputFiles(round.map(([file_name, size]) => file(file_name, Buffer.alloc(size, 65))));
        // The picker is emptied at once, so the same file can be picked again.
        await expect.poll(() => picker(page).evaluate((input: HTMLInputElement) => input.files!.length)).toBe(0);
      }
      if (kept.length === 0) await expect(dialog(page).getByText('No files attached.')).toBeVisible();
      else await expect(chosen(page)).toHaveText(kept);
      if (warning === null) await expect(attachments_alert(page)).toHaveCount(0);
      else await expect(attachments_alert(page)).toHaveText(warning);
    });
  }

  test('removing a file empties the warning; a full list disables Add files; no limit disables it too', async ({ page }) => {
    await open_create(page, { 'gateway_request:ticketConfig': config(2) });
    const add = dialog(page).getByRole('button', { name: 'Add files' });
    await picker(page).setInputFiles([file('a', Buffer.from('a')), file('b', Buffer.from('b'))]);
    await expect(add).toBeDisabled();
    await picker(page).setInputFiles([file('c', Buffer.from('c'))]);
    await expect(attachments_alert(page)).toHaveText('You can attach up to 2 files per ticket.');
    await dialog(page).getByRole('button', { name: 'Remove a' }).click();
    await expect(attachments_alert(page)).toHaveCount(0);
    await expect(chosen(page)).toHaveText(['b']);
    await expect(add).toBeEnabled();

    await dialog(page).getByRole('button', { name: 'Cancel' }).click();
    const bridge = stand_in(page);
    await bridge.answer('gateway_request:ticketConfig', config(undefined));
    await dialog(page).getByRole('button', { name: 'New ticket' }).click();
    await expect(dialog(page).locator('.ticket-attachments p').first()).toHaveText('Add screenshots, logs or exported files.');
    await expect(add).toBeDisabled();
  });

  test('a subject of blanks or a captcha not loaded cannot be sent; categories that failed offer Retry', async ({ page }) => {
    const bridge = await open_create(page, {
      'gateway_request:ticketConfig': rejected('500'),
      'gateway_request:ticketCaptcha': { hold: 'captcha' },
    });
    await expect(dialog(page).getByRole('alert').filter({ hasText: 'Ticket categories are unavailable.' })).toBeVisible();
    await expect(category(page)).toBeDisabled();
    await bridge.answer('gateway_request:ticketConfig', config(3));
    await dialog(page).getByRole('button', { name: 'Retry' }).click();
    await expect(category(page)).toBeEnabled();
    await subject(page).fill('   ');
    await category(page).selectOption('Account');
    await description(page).fill('Body');
    await expect(dialog(page).locator('.ticket-code-image')).toHaveText('Loading code…');
    await expect(code_box(page)).toBeDisabled();
    await expect(dialog(page).getByRole('button', { name: 'Refresh code' })).toBeDisabled();
    await bridge.release('captcha', captcha('c-1'));
    await code_box(page).fill('12');
    await expect(submit_ticket(page)).toBeDisabled();
    await subject(page).fill('Real subject');
    await expect(submit_ticket(page)).toBeEnabled();
    await code_box(page).fill('12a');
    await expect(submit_ticket(page)).toBeDisabled();
  });

  test('the subject stops at 160 code units: 80 emoji fit, an 81st does not', async ({ page }) => {
    await open_create(page);
    await subject(page).fill('😀'.repeat(81));
    await expect(subject(page)).toHaveValue('😀'.repeat(80));
  });

  // [code, the text shown, whether the captcha is renewed]
  const failures: Array<[string, string, boolean]> = [
    ['SUPPORT_TICKET_CAPTCHA_001', 'The verification code is incorrect or has expired. Enter the new code.', true],
    ['SUPPORT_TICKET_REPLY_CAPTCHA_REQUIRED', 'Enter the verification code below to send your reply.', true],
    ['SUPPORT_TICKET_005', 'Choose an available category.', false],
    ['500', 'Could not confirm your ticket. Check your ticket list before trying again.', false],
  ];
  for (const [code, shown, renewed] of failures) {
    test(`a refusal with ${code} ${renewed ? 'renews' : 'keeps'} the captcha and keeps what was typed`, async ({ page }) => {
      const bridge = await open_create(page, { 'gateway_request:ticketCreate': rejected(code) });
      await fill_ticket(page);
      await bridge.answer('gateway_request:ticketCaptcha', captcha('c-2'));
      await submit_ticket(page).click();
      await expect(dialog(page).locator('.ticket-form-footer [role="alert"]')).toHaveText(shown);
      await expect(code_box(page)).toHaveValue(renewed ? '' : '4821');
      await expect(subject(page)).toHaveValue('Codex stops');
      await expect(category(page)).toHaveValue('4');
      await expect(description(page)).toHaveValue('After ten minutes it stops.');
      await expect.poll(async () => (await bridge.calls('gateway_request:ticketCaptcha')).length).toBe(renewed ? 2 : 1);
      if (renewed) {
        await code_box(page).fill('999');
        await submit_ticket(page).click();
        await expect.poll(async () => (await bridge.calls('gateway_request:ticketCreate')).length).toBe(2);
        const [, second] = await bridge.calls('gateway_request:ticketCreate');
        expect(second.args.payload).toMatchObject({ captchaId: 'c-2', captchaCode: '999' });
      }
    });
  }
});

test.describe('the look at the window size', () => {
  test('a long unbroken subject breaks in the list and never widens the dialog', async ({ page }) => {
    await open_support(page, {
      'gateway_request:ticketPage': { ok: { pageNo: 1, pageSize: 8, total: 1, records: [{ ...ticket_record(1), title: 'x'.repeat(400) }] } },
    });
    const paper = dialog(page);
    await expect(tickets(page)).toHaveCount(1);
    const sizes = await paper.evaluate((element) => {
      const item = element.querySelector('.ticket-list-item')!;
      return { width: element.getBoundingClientRect().width, item: item.scrollWidth - item.clientWidth };
    });
    expect(sizes).toEqual({ width: 600, item: 0 });
  });

  test('the create paper is 780 wide and stays in the window: a long description scrolls inside its body', async ({ page }) => {
    await open_create(page);
    await description(page).fill(Array.from({ length: 80 }, (_, i) => `line ${i}`).join('\n'));
    await description(page).evaluate((area: HTMLTextAreaElement) => {
      area.style.height = `${area.scrollHeight}px`;
    });
    const look = await page.locator('.ticket-create-paper').evaluate((paper) => {
      const body = paper.querySelector('.ticket-form-body')!;
      const footer = paper.querySelector('.ticket-form-footer')!.getBoundingClientRect();
      const box = paper.getBoundingClientRect();
      return {
        width: box.width,
        radius: getComputedStyle(paper).borderRadius,
        scrolls: body.scrollHeight > body.clientHeight,
        footer_in_window: footer.bottom <= window.innerHeight - 16,
        paper_in_window: box.top >= 16 && box.bottom <= window.innerHeight - 16,
      };
    });
    expect(look).toEqual({ width: 780, radius: '18px', scrolls: true, footer_in_window: true, paper_in_window: true });
  });
});
