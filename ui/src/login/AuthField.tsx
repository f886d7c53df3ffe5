// One field of the sign-in form: its icon, a label only assistive technology
// reads, the input, and whatever follows it in the shell (the password toggle).
import type { InputHTMLAttributes, ReactNode } from 'react';

export interface AuthFieldProps extends InputHTMLAttributes<HTMLInputElement> {
  id: string;
  label: string;
  icon: ReactNode;
  field_class?: string;
  trailing?: ReactNode;
}

export function AuthField({ id, label, icon, field_class, trailing, ...input }: AuthFieldProps) {
  return (
    <div className={field_class ? `auth-field ${field_class}` : 'auth-field'}>
      <div className="auth-input-shell">
        {icon}
        <label className="visually-hidden" htmlFor={id}>
          {label}
        </label>
        <input id={id} {...input} />
        {trailing}
      </div>
    </div>
  );
}
