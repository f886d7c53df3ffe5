import { describe, expect, test } from 'vitest';

import { logout_ended_session } from '../../src/app/session/logout_outcome';
import { read_restore_failure, retry_delay } from '../../src/app/session/restore_schedule';
import { backspace_target, put } from '../../src/login/code_input';
import { check_submit, type SubmitState } from '../../src/login/submit_checks';

describe('Put into the code fields', () => {
  const rows: Array<[string, string, number, string, string, number]> = [
    // name, value before, field, text, value after, focus after
    ['one digit into an empty first field', '', 0, '4', '4', 1],
    ['six digits at once into the first field', '', 0, '482913', '482913', 5],
    ['a pasted text into the third field spreads and drops the rest', '12', 2, '  -482913', '124829', 5],
    ['a digit into the last field keeps the focus there', '12345', 5, '6', '123456', 5],
    ['a non-digit empties the position', '123456', 2, 'x', '12 456', 2],
    ['emptying the last position drops the trailing blank', '123456', 5, '', '12345', 5],
    ['a hole keeps the later positions', '12', 3, '9', '12 9', 4],
    ['full-width digits are not digits', '', 0, '１２３', '', 0],
    ['Arabic-Indic digits are not digits', '1', 1, '٣', '1', 1],
    ['more than six digits are cut to six', '', 0, '12345678', '123456', 5],
  ];
  test.each(rows)('%s', (_name, before, field, text, after, focus) => {
    expect(put(before, field, text)).toEqual({ value: after, focus });
  });
});

describe('Backspace', () => {
  const rows: Array<[string, string, number, number]> = [
    ['in an empty fourth field it goes to the third', '123', 3, 2],
    ['in a filled field it stays', '1234', 2, 2],
    ['in the first field it stays', '', 0, 0],
    ['in an empty field after a hole it goes back one', '1 ', 2, 1],
  ];
  test.each(rows)('%s', (_name, value, field, target) => {
    expect(backspace_target(value, field)).toBe(target);
  });
});

describe('the checks of Submit, in order', () => {
  const credentials: SubmitState = {
    challenge_held: false, challenge_end: 0, code_end: 0, code_sent: false,
    email: '  someone@example.com ', password: ' pw ', code: '',
  };
  const code_stage: SubmitState = {
    ...credentials, challenge_held: true, challenge_end: 10_000, code_end: 8_000, code_sent: true, code: '482913',
  };
  const rows: Array<[string, SubmitState, number, ReturnType<typeof check_submit>]> = [
    ['credentials: the e-mail is sent trimmed, the password untrimmed', credentials, 0,
      { kind: 'login', email: 'someone@example.com', password: ' pw ' }],
    ['credentials: no dot after the at sign', { ...credentials, email: 'a@b' }, 0, { kind: 'message', key: 'emailInvalid' }],
    ['credentials: a blank inside the address', { ...credentials, email: 'a b@c.d' }, 0, { kind: 'message', key: 'emailInvalid' }],
    ['credentials: an empty password', { ...credentials, password: '' }, 0, { kind: 'message', key: 'passwordRequired' }],
    ['credentials: a password of blanks passes', { ...credentials, password: '   ' }, 0,
      { kind: 'login', email: 'someone@example.com', password: '   ' }],
    ['credentials: the e-mail is checked before the password', { ...credentials, email: 'x', password: '' }, 0,
      { kind: 'message', key: 'emailInvalid' }],
    ['code: a complete code in time', code_stage, 7_999, { kind: 'verify', code: '482913' }],
    ['code: the challenge ended', code_stage, 10_000, { kind: 'expired_challenge' }],
    ['code: the challenge end wins over the code end', { ...code_stage, code_end: 20_000 }, 10_000,
      { kind: 'expired_challenge' }],
    ['code: the code ended first', code_stage, 8_000, { kind: 'message', key: 'codeExpired' }],
    ['code: the code end is checked before the digits', { ...code_stage, code: '12' }, 9_000,
      { kind: 'message', key: 'codeExpired' }],
    ['code: a hole in the code', { ...code_stage, code: '12 456' }, 0, { kind: 'message', key: 'codeInvalid' }],
    ['code: five digits', { ...code_stage, code: '12345' }, 0, { kind: 'message', key: 'codeInvalid' }],
    ['code: no code sent yet', { ...code_stage, code_sent: false }, 9_000, { kind: 'message', key: 'sendCodeFirst' }],
  ];
  test.each(rows)('%s', (_name, state, now, expected) => {
    expect(check_submit(state, now)).toEqual(expected);
  });
});

describe('the restore schedule', () => {
  test.each([[1, 1_000], [2, 3_000], [3, 10_000], [4, 30_000], [5, 30_000], [40, 30_000]])(
    'failure %i waits %i ms', (failure, ms) => {
      expect(retry_delay(failure)).toBe(ms);
    });

  const rows: Array<[string, unknown, ReturnType<typeof read_restore_failure>]> = [
    ['access ends it', '{"code":"session_store_access","message":"x","status":null}', { finish: true, reason: 'access' }],
    ['corrupt ends it', '{"code":"session_store_corrupt","message":"x","status":null}', { finish: true, reason: 'corrupt' }],
    ['locked retries with the keychain notice', '{"code":"session_store_locked","status":null}', { finish: false, keychain_locked: true }],
    ['an error retries', '{"code":"session_store_error","status":null}', { finish: false, keychain_locked: false }],
    ['the session lock retries', '{"code":"session_lock","status":null}', { finish: false, keychain_locked: false }],
    ['a plain text retries', 'something else', { finish: false, keychain_locked: false }],
  ];
  test.each(rows)('%s', (_name, rejection, expected) => {
    expect(read_restore_failure(rejection)).toEqual(expected);
  });
});

describe('whether a failed sign-out ended the session', () => {
  const rows: Array<[string, unknown, boolean]> = [
    ['no connection', '{"code":"network_error","message":"Cannot connect to Tavro","status":null}', true],
    ['a time-out', '{"code":"timeout","message":"Tavro request timed out","status":null}', true],
    ['a gateway code with its status', '{"code":"SYS_001","message":"Down","status":503}', true],
    ['an HTTP status as the code', '{"code":"502","message":"Tavro request failed","status":502}', true],
    ['an unreadable answer', '{"code":"contract_error","message":"Tavro did not return valid JSON","status":200}', true],
    ['the saved copy could not be removed', '{"code":"session_store_clear","message":"Cannot remove the saved session","status":null}', false],
    ['the session lock', '{"code":"session_lock","message":"Cannot access session","status":null}', false],
    ['a payload rejection', '{"code":"400","message":"Invalid payload","status":null}', false],
    ['an argument rejection of the bridge', 'invalid args `payload` for command `gateway_request`', false],
    ['JSON without a code', '{"message":"x","status":500}', false],
    ['not a text', 42, false],
  ];
  test.each(rows)('%s', (_name, rejection, ended) => {
    expect(logout_ended_session(rejection)).toBe(ended);
  });
});
