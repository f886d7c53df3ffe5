// The text a failed ticket submission shows: the gateway's support codes in the
// dialog's own words, every other failure (a lost connection, a refused payload,
// the page's own refusal) the form's fallback, which sends the user to check
// before trying again, since the ticket may have been created after all.
import { error_code } from '../bridge/error_text';

export const ticket_error_texts: Readonly<Record<string, string>> = {
  SUPPORT_TICKET_003: 'This ticket could not be found.',
  SUPPORT_TICKET_005: 'Choose an available category.',
  SUPPORT_TICKET_007: 'This ticket has been closed.',
  SUPPORT_TICKET_CAPTCHA_001: 'The verification code is incorrect or has expired. Enter the new code.',
  SUPPORT_TICKET_REPLY_CAPTCHA_REQUIRED: 'Enter the verification code below to send your reply.',
  SUPPORT_TICKET_CAPTCHA_503: 'Verification is temporarily unavailable. Try again shortly.',
  SUPPORT_TICKET_ATTACHMENT_003: 'An attachment is empty. Remove it and choose a file with content.',
  SUPPORT_TICKET_ATTACHMENT_004: 'An attachment exceeds the upload limit. Choose a smaller file.',
  SUPPORT_TICKET_ATTACHMENT_005: 'An attachment has an unsupported file type.',
  SUPPORT_TICKET_ATTACHMENT_006: 'Too many attachments. Remove a file and try again.',
};

export const REPLY_FALLBACK = 'Could not confirm your reply. Check the conversation before trying again.';
export const CREATE_FALLBACK = 'Could not confirm your ticket. Check your ticket list before trying again.';

export function ticket_error_message(rejection: unknown, fallback: string): string {
  const code = error_code(rejection);
  return Object.hasOwn(ticket_error_texts, code) ? ticket_error_texts[code] : fallback;
}
