// The six positions of the verification code, kept as one text: character i is
// position i, a blank marks an empty position, trailing blanks are removed.
export const CODE_LENGTH = 6;

export interface PutResult {
  value: string;
  focus: number;
}

function positions(value: string): string[] {
  return value.padEnd(CODE_LENGTH, ' ').slice(0, CODE_LENGTH).split('');
}

// Only ASCII digits count: a full-width digit would pass a Unicode class here and
// then fail the gateway's own check.
export function put(value: string, index: number, text: string): PutResult {
  const digits = text.replace(/\D/g, '').slice(0, CODE_LENGTH);
  const slots = positions(value);
  if (digits.length === 0) {
    slots[index] = ' ';
    return { value: slots.join('').trimEnd(), focus: index };
  }
  for (let k = 0; k < digits.length && index + k < CODE_LENGTH; k += 1) slots[index + k] = digits[k];
  return { value: slots.join('').trimEnd(), focus: Math.min(index + digits.length, CODE_LENGTH - 1) };
}

export function digit_at(value: string, index: number): string {
  const character = value[index] ?? '';
  return character === ' ' ? '' : character;
}

// Backspace empties the field itself when it holds a digit (or is the first),
// else the one before it.
export function backspace_target(value: string, index: number): number {
  return digit_at(value, index) !== '' || index === 0 ? index : index - 1;
}

export const is_complete_code = (value: string) => /^\d{6}$/.test(value);
