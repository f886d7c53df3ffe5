// One page of the user's tickets, newest first as the gateway sends them.
import { Alert, Button } from '@mui/material';
import { ChevronRight, Plus } from 'lucide-react';
import { useCallback } from 'react';

import type { TicketPageAnswer } from '../bridge/commands';
import { gateway_call } from '../bridge/invoke';
import { status_label } from './ticket_labels';
import { use_async_data } from './use_async_data';

export const TICKET_PAGE_SIZE = 8;

export interface TicketListProps {
  page: number;
  onPage: (page: number) => void;
  onSelect: (ticketNo: string) => void;
  onCreate: () => void;
}

function Pagination({ page, page_size, total, onPage }: { page: number; page_size: number; total: number; onPage: (page: number) => void }) {
  if (!(total > page_size || page > 1)) return null;
  return (
    <nav className="ticket-pagination" aria-label="Ticket pages">
      <Button disabled={page <= 1} onClick={() => onPage(page - 1)}>
        Previous
      </Button>
      <span>{`Page ${page}`}</span>
      <Button disabled={page * page_size >= total} onClick={() => onPage(page + 1)}>
        Next
      </Button>
    </nav>
  );
}

function Tickets({ answer, onSelect }: { answer: TicketPageAnswer; onSelect: (ticketNo: string) => void }) {
  if (answer.records.length === 0) return <p className="muted">You have no tickets on this page.</p>;
  return (
    <ul className="ticket-list">
      {answer.records.map((ticket, index) => (
        <li key={`${index}:${ticket.ticketNo}`}>
          <button type="button" className="ticket-list-item" onClick={() => onSelect(ticket.ticketNo)}>
            <span className="ticket-summary">
              <strong>{ticket.title}</strong>
              <span className="small">{`${ticket.ticketNo} · ${ticket.lastMessageAt}`}</span>
            </span>
            <span className="ticket-list-status">{status_label(ticket.status)}</span>
            <ChevronRight size={18} aria-hidden="true" />
          </button>
        </li>
      ))}
    </ul>
  );
}

export function TicketList({ page, onPage, onSelect, onCreate }: TicketListProps) {
  const loader = useCallback(
    () => gateway_call<TicketPageAnswer>('ticketPage', { pageNo: page, pageSize: TICKET_PAGE_SIZE }),
    [page],
  );
  const { data, failed, reload } = use_async_data(loader);
  return (
    <>
      <div className="ticket-list-heading">
        <h3>Your tickets</h3>
        <Button variant="contained" startIcon={<Plus size={18} aria-hidden="true" />} onClick={onCreate}>
          New ticket
        </Button>
      </div>
      {failed && (
        <Alert severity="error" action={<Button onClick={reload}>Retry</Button>}>
          Could not load your tickets.
        </Alert>
      )}
      {!failed && data === undefined && <p role="status">Loading tickets…</p>}
      {data !== undefined && (
        <>
          <Tickets answer={data} onSelect={onSelect} />
          <Pagination page={page} page_size={data.pageSize} total={data.total} onPage={onPage} />
        </>
      )}
    </>
  );
}
