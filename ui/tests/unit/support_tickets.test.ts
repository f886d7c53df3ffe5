import { describe, expect, test } from 'vitest';

import { judge_pick, max_files_of } from '../../src/support/attachment_rules';
import { is_valid_boundary, read_boundary } from '../../src/support/multipart_boundary';
import { PREPARE_FAILED } from '../../src/support/submit_ticket_with_attachments';
import { can_submit, type FormInput } from '../../src/support/ticket_form_rules';
import { CREATE_FALLBACK, REPLY_FALLBACK, ticket_error_message } from '../../src/support/ticket_error_message';
import { MESSAGE_LIMIT, SUBJECT_LIMIT, clip_to_limit } from '../../src/support/text_limits';

const gateway = (code: unknown, message = 'from the gateway') => JSON.stringify({ code, message, status: 400 });

describe('ticket_error_message', () => {
  const rows: Array<[string, unknown, string]> = [
    ['ticket not found', gateway('SUPPORT_TICKET_003'), 'This ticket could not be found.'],
    ['category', gateway('SUPPORT_TICKET_005'), 'Choose an available category.'],
    ['closed', gateway('SUPPORT_TICKET_007'), 'This ticket has been closed.'],
    ['wrong captcha', gateway('SUPPORT_TICKET_CAPTCHA_001'), 'The verification code is incorrect or has expired. Enter the new code.'],
    ['reply captcha required', gateway('SUPPORT_TICKET_REPLY_CAPTCHA_REQUIRED'), 'Enter the verification code below to send your reply.'],
    ['captcha unavailable', gateway('SUPPORT_TICKET_CAPTCHA_503'), 'Verification is temporarily unavailable. Try again shortly.'],
    ['empty attachment', gateway('SUPPORT_TICKET_ATTACHMENT_003'), 'An attachment is empty. Remove it and choose a file with content.'],
    ['attachment too large', gateway('SUPPORT_TICKET_ATTACHMENT_004'), 'An attachment exceeds the upload limit. Choose a smaller file.'],
    ['attachment type', gateway('SUPPORT_TICKET_ATTACHMENT_005'), 'An attachment has an unsupported file type.'],
    ['too many attachments', gateway('SUPPORT_TICKET_ATTACHMENT_006'), 'Too many attachments. Remove a file and try again.'],
    ['a code inside an Error', new Error(gateway('SUPPORT_TICKET_007')), 'This ticket has been closed.'],
    ['another support code', gateway('SUPPORT_TICKET_999'), 'fallback'],
    ['a code in another case', gateway('support_ticket_003'), 'fallback'],
    ['a validation refusal', gateway('400', 'title must be at most 160 characters'), 'fallback'],
    ['a lost connection', gateway('network_error', 'Could not reach Tavro'), 'fallback'],
    ['an expired sign-in', JSON.stringify({ code: 'session_expired', message: 'x', sessionExpired: true }), 'fallback'],
    ['the page refusing the attachments', new Error(PREPARE_FAILED), 'fallback'],
    ['a code the object prototype knows', gateway('constructor'), 'fallback'],
    ['a text that is no JSON', 'SUPPORT_TICKET_003', 'This ticket could not be found.'],
    ['no text at all', undefined, 'fallback'],
  ];
  test.each(rows)('%s', (_name, rejection, expected) => {
    expect(ticket_error_message(rejection, 'fallback')).toBe(expected);
  });

  test('the two forms fall back to their own texts', () => {
    expect(ticket_error_message(gateway('500'), REPLY_FALLBACK)).toBe(
      'Could not confirm your reply. Check the conversation before trying again.',
    );
    expect(ticket_error_message(gateway('500'), CREATE_FALLBACK)).toBe(
      'Could not confirm your ticket. Check your ticket list before trying again.',
    );
  });
});

describe('the boundary of an encoded body', () => {
  const seventy = 'a'.repeat(70);
  // [name, content type, what is read, whether the native side would accept it]
  const rows: Array<[string, string, string | null, boolean]> = [
    ['the web view form', 'multipart/form-data; boundary=----WebKitFormBoundaryAbC123xyz', '----WebKitFormBoundaryAbC123xyz', true],
    ['any case of the name', 'multipart/form-data; BOUNDARY=Xy', 'Xy', true],
    ['quoted', 'multipart/form-data; boundary="q-1.2_3"', 'q-1.2_3', true],
    ['quoted, followed by more', 'multipart/form-data; boundary="abc"; charset=utf-8', 'abc', true],
    ['ended by a semicolon', 'multipart/form-data; boundary=abc;charset=utf-8', 'abc', true],
    ['ended by white space', 'multipart/form-data; boundary=abc charset', 'abc', true],
    ['ended by a tab', 'multipart/form-data; boundary=abc\tx', 'abc', true],
    ['all the allowed marks', "multipart/form-data; boundary=A'+-._9", "A'+-._9", true],
    ['70 characters', `multipart/form-data; boundary=${seventy}`, seventy, true],
    ['71 characters', `multipart/form-data; boundary=${seventy}b`, `${seventy}b`, false],
    ['a space inside quotes', 'multipart/form-data; boundary="a b"', 'a b', false],
    ['a slash', 'multipart/form-data; boundary=a/b', 'a/b', false],
    ['an equals sign', 'multipart/form-data; boundary=a=b', 'a=b', false],
    ['a colon', 'multipart/form-data; boundary=a:b', 'a:b', false],
    ['a letter outside ASCII', 'multipart/form-data; boundary=abcé', 'abcé', false],
    ['empty', 'multipart/form-data; boundary=', '', false],
    ['empty quotes', 'multipart/form-data; boundary=""', '', false],
    ['an unclosed quote', 'multipart/form-data; boundary="abc', null, false],
    ['no boundary', 'multipart/form-data', null, false],
    ['no content type', '', null, false],
  ];
  test.each(rows)('%s', (_name, content_type, read, valid) => {
    const boundary = read_boundary(content_type);
    expect(boundary).toBe(read);
    expect(boundary !== null && is_valid_boundary(boundary)).toBe(valid);
  });
});

describe('the length limits in UTF-16 code units', () => {
  const emoji = '😀'; // outside the Basic Multilingual Plane: two code units
  // [name, text, limit, the text kept]
  const rows: Array<[string, string, number, string]> = [
    ['160 ASCII letters fit the subject', 'a'.repeat(160), SUBJECT_LIMIT, 'a'.repeat(160)],
    ['161 ASCII letters lose the last', 'a'.repeat(161), SUBJECT_LIMIT, 'a'.repeat(160)],
    ['80 emoji fit the subject', emoji.repeat(80), SUBJECT_LIMIT, emoji.repeat(80)],
    ['81 emoji keep 80', emoji.repeat(81), SUBJECT_LIMIT, emoji.repeat(80)],
    ['an emoji across the limit goes whole', `${'a'.repeat(159)}${emoji}`, SUBJECT_LIMIT, 'a'.repeat(159)],
    ['an emoji ending at the limit stays', `${'a'.repeat(158)}${emoji}b`, SUBJECT_LIMIT, `${'a'.repeat(158)}${emoji}`],
    ['a letter of the plane counts one', 'é'.repeat(160), SUBJECT_LIMIT, 'é'.repeat(160)],
    ['2,500 emoji fit a message', emoji.repeat(2500), MESSAGE_LIMIT, emoji.repeat(2500)],
    ['2,501 emoji keep 2,500', emoji.repeat(2501), MESSAGE_LIMIT, emoji.repeat(2500)],
    ['5,000 letters fit a message', 'x'.repeat(5000), MESSAGE_LIMIT, 'x'.repeat(5000)],
    ['5,001 letters keep 5,000', 'x'.repeat(5001), MESSAGE_LIMIT, 'x'.repeat(5000)],
  ];
  test.each(rows)('%s', (_name, text, limit, kept) => {
    const clipped = clip_to_limit(text, limit);
    expect(clipped).toBe(kept);
    expect(clipped.length).toBeLessThanOrEqual(limit);
  });
});

describe('a pick of files is taken or refused whole', () => {
  // [name, files chosen already, sizes picked, maxCountPerMessage, outcome]
  const rows: Array<[string, number, number[], unknown, ReturnType<typeof judge_pick>]> = [
    ['nothing picked', 0, [], 3, { kind: 'none' }],
    ['no limit known', 0, [5], undefined, { kind: 'none' }],
    ['a limit that is no number', 0, [5], '3', { kind: 'none' }],
    ['within the limit', 1, [5, 6], 3, { kind: 'added' }],
    ['up to the limit', 0, [1, 2, 3], 3, { kind: 'added' }],
    ['two more on two of three', 2, [5, 6], 3, { kind: 'refused', warning: 'You can attach up to 3 files per ticket.' }],
    ['two at once with a limit of one', 0, [5, 6], 1, { kind: 'refused', warning: 'You can attach up to 1 file per ticket.' }],
    ['an empty file among them', 0, [5, 0], 3, { kind: 'refused', warning: 'Empty files cannot be attached. Choose a file with content.' }],
    ['an empty file beyond the limit', 3, [0], 3, { kind: 'refused', warning: 'Empty files cannot be attached. Choose a file with content.' }],
  ];
  test.each(rows)('%s', (_name, chosen, sizes, limit, outcome) => {
    expect(judge_pick(chosen, sizes, max_files_of(limit))).toEqual(outcome);
  });
});

describe('when a form may be sent', () => {
  const create: FormInput = {
    creating: true,
    category: '2',
    subject: 'Timeout',
    body: 'It stops.',
    captcha_shown: true,
    captcha_loaded: true,
    captcha_code: '1234',
  };
  const reply: FormInput = { ...create, creating: false, category: '', subject: '', captcha_shown: false, captcha_loaded: false, captcha_code: '' };
  const rows: Array<[string, FormInput, boolean]> = [
    ['a complete new ticket', create, true],
    ['a subject of blanks', { ...create, subject: '   ' }, false],
    ['no category', { ...create, category: '' }, false],
    ['a body of blanks', { ...create, body: ' \n ' }, false],
    ['a captcha not loaded yet', { ...create, captcha_loaded: false }, false],
    ['a code with a letter', { ...create, captcha_code: '12a4' }, false],
    ['a code in full-width digits', { ...create, captcha_code: '１２３' }, false],
    ['a code with blanks around it', { ...create, captcha_code: ' 1234 ' }, true],
    ['a reply without a captcha', reply, true],
    ['a reply with its captcha shown but empty', { ...reply, captcha_shown: true, captcha_loaded: true }, false],
    ['a reply of blanks', { ...reply, body: '  ' }, false],
  ];
  test.each(rows)('%s', (_name, input, expected) => {
    expect(can_submit(input)).toBe(expected);
  });
});
