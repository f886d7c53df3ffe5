// A card that acts as one choice of a radio group: the key cards and the series cards.
import type { ReactNode } from 'react';

export interface RadioCardProps {
  className: string;
  checked: boolean;
  disabled: boolean;
  on_select: () => void;
  children: ReactNode;
}

export function RadioCard({ className, checked, disabled, on_select, children }: RadioCardProps) {
  return (
    <button
      type="button"
      role="radio"
      aria-checked={checked}
      className={checked ? `${className} active` : className}
      disabled={disabled}
      onClick={on_select}
    >
      {children}
    </button>
  );
}
