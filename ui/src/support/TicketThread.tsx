// One ticket's conversation, its files and, unless it is closed, the reply form.
// Everything the gateway sends is shown as plain text.
import { Alert, Button, Chip } from '@mui/material';
import { Paperclip } from 'lucide-react';
import { useCallback } from 'react';

import type { TicketMessage, TicketWithMessages } from '../bridge/commands';
import { gateway_call } from '../bridge/invoke';
import { TicketForm } from './TicketForm';
import { sender_label, status_label } from './ticket_labels';
import { use_async_data } from './use_async_data';

export interface TicketThreadProps {
  ticketNo: string;
  initial?: TicketWithMessages;
  submitting: boolean;
  setSubmitting: (submitting: boolean) => void;
  onReply: (answer: TicketWithMessages) => void;
}

interface ShownMessage {
  key: string;
  sender: string;
  createdAt?: string;
  content: string;
}

// The description opens the conversation, unless the first message already repeats it.
export function conversation_of(detail: TicketWithMessages): ShownMessage[] {
  const shown: ShownMessage[] = [];
  const first = detail.messages[0] as TicketMessage | undefined;
  if (detail.description !== '' && detail.description !== first?.contentMarkdown) {
    shown.push({ key: 'description', sender: sender_label('user'), content: detail.description });
  }
  detail.messages.forEach((message, index) => {
    shown.push({
      key: `${index}:${message.messageId}`,
      sender: sender_label(message.senderType),
      createdAt: message.createdAt,
      content: message.contentMarkdown,
    });
  });
  return shown;
}

function Conversation({ detail }: { detail: TicketWithMessages }) {
  return (
    <ul className="ticket-messages" aria-label="Conversation">
      {conversation_of(detail).map((message) => (
        <li key={message.key}>
          <div className="ticket-message-header">
            <strong>{message.sender}</strong>
            {message.createdAt !== undefined && <span className="small">{message.createdAt}</span>}
          </div>
          <p>{message.content}</p>
        </li>
      ))}
    </ul>
  );
}

function Files({ detail }: { detail: TicketWithMessages }) {
  if (detail.attachments.length === 0) return null;
  return (
    <section className="ticket-thread-files" aria-label="Attachments">
      <h3>Attachments</h3>
      <ul className="ticket-file-list">
        {detail.attachments.map((file, index) => (
          <li key={`${index}:${String(file.attachmentId)}`}>
            <Paperclip size={16} aria-hidden="true" />
            <span>{String(file.fileName ?? '')}</span>
          </li>
        ))}
      </ul>
    </section>
  );
}

export function TicketThread({ ticketNo, initial, submitting, setSubmitting, onReply }: TicketThreadProps) {
  // An answer in hand (a new ticket, a reply) is shown as it is: no call.
  const loader = useCallback(
    () => (initial ? Promise.resolve(undefined) : gateway_call<TicketWithMessages>('ticketDetail', { ticketNo })),
    [initial, ticketNo],
  );
  const loaded = use_async_data<TicketWithMessages | undefined>(loader);
  const detail = initial ?? loaded.data;

  if (detail === undefined) {
    if (loaded.failed) {
      return (
        <Alert severity="error" action={<Button onClick={loaded.reload}>Retry</Button>}>
          Could not load this ticket.
        </Alert>
      );
    }
    return <p role="status">Loading conversation…</p>;
  }
  return (
    <>
      <div className="ticket-thread-heading">
        <span className="small">{detail.ticket.ticketNo}</span>
        <h3>{detail.ticket.title}</h3>
        <Chip size="small" label={status_label(detail.ticket.status)} />
      </div>
      <Conversation detail={detail} />
      <Files detail={detail} />
      {detail.ticket.status !== 'closed' && (
        <TicketForm ticketNo={ticketNo} submitting={submitting} setSubmitting={setSubmitting} onSuccess={onReply} />
      )}
    </>
  );
}
