// A new ticket with files: the web view's own form-data encoder builds the multipart
// body, and the native side receives its raw bytes with the boundary in a header.
import type { TicketWithMessages } from '../bridge/commands';
import { invoke_command } from '../bridge/invoke';
import { is_valid_boundary, read_boundary } from './multipart_boundary';

export interface TicketFields {
  category?: unknown;
  title?: unknown;
  description?: unknown;
  captchaId?: unknown;
  captchaCode?: unknown;
}

// The order of the text parts in the body.
const FIELD_ORDER = ['category', 'title', 'description', 'captchaId', 'captchaCode'] as const;

export const PREPARE_FAILED = 'Could not prepare the attachments. Please try again.';

function form_of(fields: TicketFields, files: readonly File[]): FormData {
  const form = new FormData();
  for (const name of FIELD_ORDER) {
    const value = fields[name];
    if (typeof value === 'string') form.append(name, value);
    else if (typeof value === 'number') form.append(name, String(value));
  }
  for (const file of files) form.append('files', file, file.name);
  return form;
}

export async function submit_ticket_with_attachments(
  fields: TicketFields,
  files: readonly File[],
): Promise<TicketWithMessages> {
  // A Response encodes the form exactly as a request body would be, without a request.
  const encoded = new Response(form_of(fields, files));
  const boundary = read_boundary(encoded.headers.get('content-type') ?? '');
  if (boundary === null || !is_valid_boundary(boundary)) throw new Error(PREPARE_FAILED);
  const body = new Uint8Array(await encoded.arrayBuffer());
  return invoke_command<TicketWithMessages>('create_ticket_with_attachments', body, {
    headers: { 'x-tavro-boundary': boundary },
  });
}
