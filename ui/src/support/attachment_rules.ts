// What a pick of files does to the chosen list: a pick is taken whole or refused
// whole, so the user never ends up with part of what they chose.

// `maxCountPerMessage` as the configuration sent it; anything but a whole number
// that is not negative means no file can be attached.
export function max_files_of(value: unknown): number | undefined {
  return typeof value === 'number' && Number.isInteger(value) && value >= 0 ? value : undefined;
}

export function files_word(count: number): string {
  return count === 1 ? 'file' : 'files';
}

export function per_ticket_limit(max_files: number): string {
  return `Up to ${max_files} ${files_word(max_files)} per ticket.`;
}

export type PickOutcome = { kind: 'none' } | { kind: 'refused'; warning: string } | { kind: 'added' };

export function judge_pick(chosen: number, picked_sizes: readonly number[], max_files: number | undefined): PickOutcome {
  if (picked_sizes.length === 0 || max_files === undefined) return { kind: 'none' };
  if (picked_sizes.some((size) => size === 0)) {
    return { kind: 'refused', warning: 'Empty files cannot be attached. Choose a file with content.' };
  }
  if (chosen + picked_sizes.length > max_files) {
    return { kind: 'refused', warning: `You can attach up to ${max_files} ${files_word(max_files)} per ticket.` };
  }
  return { kind: 'added' };
}
