// Support in the English page: the user's tickets page by page, one ticket's
// conversation with the reply form, and the form of a new ticket. While a form
// submits, the dialog cannot be closed or left.
import { Alert, Dialog, DialogContent, DialogTitle, IconButton } from '@mui/material';
import { ArrowLeft, X } from 'lucide-react';
import { useState } from 'react';

import type { TicketWithMessages } from '../bridge/commands';
import { TicketForm } from './TicketForm';
import { TicketList } from './TicketList';
import { TicketThread } from './TicketThread';

type View = { kind: 'list' } | { kind: 'create' } | { kind: 'detail'; ticketNo: string; answer?: TicketWithMessages };

const titles: Record<View['kind'], string> = {
  list: 'Support tickets',
  create: 'New ticket',
  detail: 'Ticket details',
};

export function SupportTicketsDialog({ onClose }: { onClose: () => void }) {
  const [view, set_view] = useState<View>({ kind: 'list' });
  const [page, set_page] = useState(1);
  const [notice, set_notice] = useState('');
  const [submitting, set_submitting] = useState(false);

  // Every change of view that the user makes empties the notice.
  const go = (next: View) => {
    set_notice('');
    set_view(next);
  };
  const close = () => {
    if (!submitting) onClose();
  };

  const created = (answer: TicketWithMessages) => {
    set_page(1);
    set_view({ kind: 'detail', ticketNo: answer.ticket.ticketNo, answer });
    set_notice('Ticket submitted.');
  };
  const replied = (ticketNo: string, answer: TicketWithMessages) => {
    set_view({ kind: 'detail', ticketNo, answer });
    set_notice('Reply sent.');
  };

  const creating = view.kind === 'create';
  return (
    <Dialog
      open
      onClose={close}
      maxWidth={creating ? false : 'sm'}
      aria-labelledby="ticket-dialog-title"
      aria-describedby={creating ? 'ticket-dialog-description' : undefined}
      slotProps={{ paper: { className: creating ? 'ticket-create-paper' : undefined } }}
    >
      <div className="ticket-dialog-heading">
        {view.kind === 'detail' && (
          <IconButton aria-label="Back to tickets" disabled={submitting} onClick={() => go({ kind: 'list' })}>
            <ArrowLeft size={20} aria-hidden="true" />
          </IconButton>
        )}
        <div className="ticket-dialog-titles">
          <DialogTitle id="ticket-dialog-title">{titles[view.kind]}</DialogTitle>
          {creating && (
            <p id="ticket-dialog-description">
              Describe your issue and add any supporting files. You can follow replies in your ticket history.
            </p>
          )}
        </div>
        <IconButton className="ticket-close" aria-label="Close" disabled={submitting} onClick={close}>
          <X size={20} aria-hidden="true" />
        </IconButton>
      </div>
      {creating ? (
        <TicketForm submitting={submitting} setSubmitting={set_submitting} onCancel={() => go({ kind: 'list' })} onSuccess={created} />
      ) : (
        <DialogContent dividers className="ticket-content">
          {notice !== '' && <Alert severity="success">{notice}</Alert>}
          {view.kind === 'list' ? (
            <TicketList
              page={page}
              onPage={(next) => {
                set_notice('');
                set_page(next);
              }}
              onSelect={(ticketNo) => go({ kind: 'detail', ticketNo })}
              onCreate={() => go({ kind: 'create' })}
            />
          ) : (
            <TicketThread
              key={view.ticketNo}
              ticketNo={view.ticketNo}
              initial={view.answer}
              submitting={submitting}
              setSubmitting={set_submitting}
              onReply={(answer) => replied(view.ticketNo, answer)}
            />
          )}
        </DialogContent>
      )}
    </Dialog>
  );
}
