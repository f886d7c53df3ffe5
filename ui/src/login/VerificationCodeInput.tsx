// Six one-digit fields that read and write one code text; digits typed, dropped or
// pasted into a field spread over the fields after it.
import { useEffect, useRef, type ClipboardEvent, type KeyboardEvent } from 'react';
import { useTranslation } from 'react-i18next';

import { CODE_LENGTH, backspace_target, digit_at, put } from './code_input';

export interface VerificationCodeInputProps {
  value: string;
  onChange: (value: string) => void;
  disabled: boolean;
}

const indexes = Array.from({ length: CODE_LENGTH }, (_, index) => index);

export function VerificationCodeInput({ value, onChange, disabled }: VerificationCodeInputProps) {
  const { t } = useTranslation();
  const fields = useRef<Array<HTMLInputElement | null>>([]);

  const focus = (index: number) => fields.current[index]?.focus();

  useEffect(() => {
    if (!disabled) focus(0);
  }, [disabled]);

  const place = (index: number, text: string) => {
    const result = put(value, index, text);
    onChange(result.value);
    focus(result.focus);
  };

  const on_paste = (index: number, event: ClipboardEvent<HTMLInputElement>) => {
    event.preventDefault();
    place(index, event.clipboardData.getData('text/plain'));
  };

  const on_key_down = (index: number, event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === 'ArrowLeft' && index > 0) {
      event.preventDefault();
      focus(index - 1);
    } else if (event.key === 'ArrowRight' && index < CODE_LENGTH - 1) {
      event.preventDefault();
      focus(index + 1);
    } else if (event.key === 'Backspace') {
      event.preventDefault();
      const target = backspace_target(value, index);
      onChange(put(value, target, '').value);
      focus(target);
    }
  };

  return (
    <div className="verification-code-grid" role="group" aria-label={t('verificationCode')}>
      {indexes.map((index) => (
        <input
          key={index}
          ref={(element) => {
            fields.current[index] = element;
          }}
          type="text"
          inputMode="numeric"
          pattern="[0-9]*"
          maxLength={CODE_LENGTH}
          autoComplete={index === 0 ? 'one-time-code' : 'off'}
          aria-label={t('codeDigitLabel', { number: index + 1 })}
          value={digit_at(value, index)}
          disabled={disabled}
          onChange={(event) => place(index, event.target.value)}
          onPaste={(event) => on_paste(index, event)}
          onKeyDown={(event) => on_key_down(index, event)}
          onFocus={(event) => event.target.select()}
        />
      ))}
    </div>
  );
}
