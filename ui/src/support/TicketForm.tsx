// The create form (category, subject, description, captcha, files) and the reply
// form of a ticket (the reply, and a captcha only once the gateway asks for one).
import { Alert, Button } from '@mui/material';
import { ChevronDown } from 'lucide-react';
import { useCallback, useRef, useState, type FormEvent } from 'react';

import type { TicketCaptchaAnswer, TicketConfigAnswer, TicketWithMessages } from '../bridge/commands';
import { error_code } from '../bridge/error_text';
import { gateway_call } from '../bridge/invoke';
import { max_files_of } from './attachment_rules';
import { submit_ticket_with_attachments } from './submit_ticket_with_attachments';
import { TicketAttachments } from './TicketAttachments';
import { can_submit } from './ticket_form_rules';
import { CREATE_FALLBACK, REPLY_FALLBACK, ticket_error_message } from './ticket_error_message';
import { TicketVerification } from './TicketVerification';
import { MESSAGE_LIMIT, SUBJECT_LIMIT, clip_to_limit } from './text_limits';
import { use_async_data } from './use_async_data';

export interface TicketFormProps {
  ticketNo?: string;
  submitting: boolean;
  setSubmitting: (submitting: boolean) => void;
  onCancel?: () => void;
  onSuccess: (answer: TicketWithMessages) => void;
}

const CAPTCHA_WRONG = 'SUPPORT_TICKET_CAPTCHA_001';
const CAPTCHA_REQUIRED = 'SUPPORT_TICKET_REPLY_CAPTCHA_REQUIRED';

const nothing = () => Promise.resolve(undefined);
const load_config = () => gateway_call<TicketConfigAnswer>('ticketConfig');
const load_captcha = () => gateway_call<TicketCaptchaAnswer>('ticketCaptcha');

interface MessageFieldProps {
  label: string;
  name: string;
  rows: number;
  placeholder: string;
  value: string;
  submitting: boolean;
  onChange: (value: string) => void;
}

// The text of a description or a reply, held to the gateway's limit.
function MessageField({ label, name, rows, placeholder, value, submitting, onChange }: MessageFieldProps) {
  return (
    <label className="ticket-field">
      <span>{label}</span>
      <textarea
        name={name}
        required
        rows={rows}
        maxLength={MESSAGE_LIMIT}
        placeholder={placeholder}
        value={value}
        disabled={submitting}
        onChange={(event) => onChange(clip_to_limit(event.target.value, MESSAGE_LIMIT))}
      />
    </label>
  );
}

export function TicketForm({ ticketNo, submitting, setSubmitting, onCancel, onSuccess }: TicketFormProps) {
  const creating = ticketNo === undefined;
  const [category, set_category] = useState('');
  const [subject, set_subject] = useState('');
  const [body, set_body] = useState('');
  const [captcha_code, set_captcha_code] = useState('');
  const [files, set_files] = useState<File[]>([]);
  const [captcha_shown, set_captcha_shown] = useState(creating);
  const [error, set_error] = useState('');
  // Refuses a second submit before the display has caught up with the first.
  const busy = useRef(false);

  const config = use_async_data<TicketConfigAnswer | undefined>(creating ? load_config : nothing);
  const captcha = use_async_data<TicketCaptchaAnswer | undefined>(captcha_shown ? load_captcha : nothing);
  const shown_captcha = captcha_shown ? captcha.data : undefined;
  const categories = config.data?.categories ?? [];
  const max_files = max_files_of(config.data?.maxCountPerMessage);

  const reload_captcha = captcha.reload;
  const refresh_captcha = useCallback(() => {
    set_captcha_code('');
    reload_captcha();
  }, [reload_captcha]);

  const ready = can_submit({
    creating,
    category,
    subject,
    body,
    captcha_shown,
    captcha_loaded: shown_captcha !== undefined,
    captcha_code,
  });

  const send = (): Promise<TicketWithMessages> => {
    const captcha_fields =
      captcha_shown && shown_captcha ? { captchaId: shown_captcha.captchaId, captchaCode: captcha_code.trim() } : {};
    if (!creating) {
      return gateway_call<TicketWithMessages>('ticketReply', { ticketNo, contentMarkdown: body.trim(), ...captcha_fields });
    }
    const fields = { category: Number(category), title: subject.trim(), description: body.trim(), ...captcha_fields };
    return files.length === 0
      ? gateway_call<TicketWithMessages>('ticketCreate', fields)
      : submit_ticket_with_attachments(fields, files);
  };

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (!ready || busy.current) return;
    busy.current = true;
    setSubmitting(true);
    set_error('');
    const had_captcha = captcha_shown;
    try {
      const answer = await send();
      set_body('');
      set_captcha_code('');
      set_captcha_shown(false);
      onSuccess(answer);
    } catch (rejection) {
      set_error(ticket_error_message(rejection, creating ? CREATE_FALLBACK : REPLY_FALLBACK));
      const code = error_code(rejection);
      if (!had_captcha && code === CAPTCHA_REQUIRED) set_captcha_shown(true);
      else if (had_captcha && (code === CAPTCHA_WRONG || code === CAPTCHA_REQUIRED)) refresh_captcha();
    } finally {
      busy.current = false;
      setSubmitting(false);
    }
  };

  const verification = captcha_shown && (
    <TicketVerification
      captcha={shown_captcha}
      failed={captcha.failed}
      code={captcha_code}
      onCode={set_captcha_code}
      onRefresh={refresh_captcha}
      submitting={submitting}
    />
  );

  const footer = (
    <div className="ticket-form-footer">
      {error !== '' && <Alert severity="error">{error}</Alert>}
      <div className="ticket-form-actions">
        {creating && (
          <Button variant="outlined" className="ticket-secondary" disabled={submitting} onClick={onCancel}>
            Cancel
          </Button>
        )}
        <Button type="submit" variant="contained" className="ticket-submit" disabled={!ready || submitting}>
          {submitting ? 'Sending…' : creating ? 'Submit ticket' : 'Send reply'}
        </Button>
      </div>
    </div>
  );

  const message = { value: body, submitting, onChange: set_body };

  if (!creating) {
    return (
      <form className="ticket-form ticket-reply-form" onSubmit={submit}>
        <MessageField label="Your reply" name="contentMarkdown" rows={2} placeholder="Write your reply" {...message} />
        {verification}
        {footer}
      </form>
    );
  }

  return (
    <form className="ticket-form ticket-create-form" onSubmit={submit}>
      <div className="ticket-form-body">
        <div className="ticket-field-pair">
          <label className="ticket-field">
            <span>Subject</span>
            <input
              name="title"
              required
              maxLength={SUBJECT_LIMIT}
              placeholder="e.g. GPT-5-codex timeout"
              value={subject}
              disabled={submitting}
              onChange={(event) => set_subject(clip_to_limit(event.target.value, SUBJECT_LIMIT))}
            />
          </label>
          <label className="ticket-field">
            <span>Category</span>
            <span className="ticket-select">
              <select
                name="category"
                required
                value={category}
                disabled={submitting || categories.length === 0}
                onChange={(event) => set_category(event.target.value)}
              >
                <option value="" disabled>
                  Select a category
                </option>
                {categories.map((choice) => (
                  <option key={choice.code} value={String(choice.code)}>
                    {choice.labelEn}
                  </option>
                ))}
              </select>
              <ChevronDown size={18} aria-hidden="true" />
            </span>
          </label>
        </div>
        {(config.failed || (config.data !== undefined && categories.length === 0)) && (
          <Alert severity="warning" action={<Button onClick={config.reload}>Retry</Button>}>
            Ticket categories are unavailable.
          </Alert>
        )}
        <MessageField
          label="Description"
          name="description"
          rows={4}
          placeholder="Describe the steps, any error messages, and what you expected."
          {...message}
        />
        {verification}
        <TicketAttachments files={files} onChange={set_files} maxFiles={max_files} submitting={submitting} />
      </div>
      {footer}
    </form>
  );
}
