// An amount in US dollars, as the wallet strip shows it; amounts arrive as numbers
// or as texts holding a decimal number.
const usd = new Intl.NumberFormat('en-US', { style: 'currency', currency: 'USD', minimumFractionDigits: 2, maximumFractionDigits: 2 });

export function format_usd(value: unknown): string {
  if (value === null || value === undefined || String(value).trim() === '') return '—';
  const amount = Number(value);
  return Number.isFinite(amount) ? usd.format(amount) : '—';
}
