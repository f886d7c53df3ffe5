// The files of a new ticket: picked through a hidden file picker, listed, removable.
import { Alert, Button, IconButton } from '@mui/material';
import { Paperclip, X } from 'lucide-react';
import { useRef, useState, type ChangeEvent } from 'react';

import { judge_pick, per_ticket_limit } from './attachment_rules';

export interface TicketAttachmentsProps {
  files: readonly File[];
  onChange: (files: File[]) => void;
  maxFiles: number | undefined;
  submitting: boolean;
}

export function TicketAttachments({ files, onChange, maxFiles, submitting }: TicketAttachmentsProps) {
  const picker = useRef<HTMLInputElement>(null);
  const [warning, set_warning] = useState('');

  const picked = (event: ChangeEvent<HTMLInputElement>) => {
    const chosen = Array.from(event.currentTarget.files ?? []);
    // Emptied at once, so that the same file can be picked again.
    event.currentTarget.value = '';
    const outcome = judge_pick(files.length, chosen.map((file) => file.size), maxFiles);
    if (outcome.kind === 'none') return;
    if (outcome.kind === 'refused') {
      set_warning(outcome.warning);
      return;
    }
    set_warning('');
    onChange([...files, ...chosen]);
  };

  const remove = (index: number) => {
    set_warning('');
    onChange(files.filter((_, at) => at !== index));
  };

  const full = maxFiles === undefined || files.length >= maxFiles;
  return (
    <section className="ticket-attachments" aria-label="Attachments">
      <div className="ticket-attachments-heading">
        <div>
          <h3>Attachments</h3>
          <p>{'Add screenshots, logs or exported files.' + (maxFiles === undefined ? '' : ` ${per_ticket_limit(maxFiles)}`)}</p>
        </div>
        <Button variant="outlined" className="ticket-secondary" disabled={submitting || full} onClick={() => picker.current?.click()}>
          Add files
        </Button>
        <input ref={picker} type="file" multiple hidden aria-label="Choose attachments" onChange={picked} />
      </div>
      {files.length === 0 ? (
        <p className="ticket-attachments-empty">No files attached.</p>
      ) : (
        <ul className="ticket-file-list" aria-label="Selected files">
          {files.map((file, index) => (
            <li key={`${index}:${file.name}`}>
              <Paperclip size={16} aria-hidden="true" />
              <span>{file.name}</span>
              <IconButton size="small" aria-label={`Remove ${file.name}`} disabled={submitting} onClick={() => remove(index)}>
                <X size={16} aria-hidden="true" />
              </IconButton>
            </li>
          ))}
        </ul>
      )}
      {warning !== '' && <Alert severity="warning">{warning}</Alert>}
    </section>
  );
}
