// How a ticket's status and a message's sender read in the dialog.
const status_labels: Readonly<Record<string, string>> = {
  open: 'Pending',
  processing: 'Processing',
  replied: 'Replied',
  closed: 'Closed',
};

const sender_labels: Readonly<Record<string, string>> = {
  user: 'You',
  admin: 'Tavro Support',
  system: 'System',
};

// The contract admits only the listed values; anything else is shown as sent.
export function status_label(status: unknown): string {
  const value = String(status);
  return Object.hasOwn(status_labels, value) ? status_labels[value] : value;
}

export function sender_label(sender: unknown): string {
  const value = String(sender);
  return Object.hasOwn(sender_labels, value) ? sender_labels[value] : value;
}
