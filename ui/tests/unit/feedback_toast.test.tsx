import { act, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';

import { FeedbackToastProvider, use_feedback, type ShowToast } from '../../src/feedback/FeedbackToastProvider';
import { setup_i18n } from '../../src/i18n/language';

let show: ShowToast;
function Capture() {
  show = use_feedback();
  return <button type="button">elsewhere</button>;
}

function mount() {
  return render(
    <FeedbackToastProvider>
      <Capture />
    </FeedbackToastProvider>,
  );
}

beforeEach(async () => {
  await setup_i18n('en').changeLanguage('en');
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
});

const toasts = () => document.querySelectorAll('.feedback-toast');

describe('the feedback toast', () => {
  test('holds one toast at a time: the newer replaces the older', () => {
    mount();
    act(() => show('First', 'success'));
    act(() => show('Second', 'error'));
    expect(toasts()).toHaveLength(1);
    expect(screen.getByRole('alert').textContent).toContain('Second');
    expect(screen.queryByText('First')).toBeNull();
  });

  const durations: Array<[string, 'success' | 'info' | 'error' | undefined, number]> = [
    ['error', 'error', 10_000],
    ['success', 'success', 6_500],
    ['info', 'info', 6_500],
    ['no severity (info)', undefined, 6_500],
  ];
  test.each(durations)('a toast of severity %s hides itself after %s ms', (_name, severity, ms) => {
    mount();
    act(() => show('Timed', severity));
    act(() => vi.advanceTimersByTime(ms - 50));
    expect(toasts()).toHaveLength(1);
    act(() => vi.advanceTimersByTime(100));
    expect(toasts()).toHaveLength(0);
  });

  test('the same text again starts a full hiding time anew', () => {
    mount();
    act(() => show('Again', 'success'));
    act(() => vi.advanceTimersByTime(6_000));
    act(() => show('Again', 'success'));
    act(() => vi.advanceTimersByTime(6_000));
    expect(toasts()).toHaveLength(1);
  });

  test('roles follow the severity; the close button is labelled and clears the toast at once', () => {
    mount();
    act(() => show('Saved', 'success'));
    expect(screen.getByRole('status').textContent).toContain('Saved');
    expect(document.querySelector('.feedback-message.MuiAlert-colorSuccess')).not.toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Close' }));
    expect(toasts()).toHaveLength(0);
  });

  test('Escape closes it; a click elsewhere does not', () => {
    mount();
    act(() => show('Stay', 'info'));
    fireEvent.mouseDown(screen.getByRole('button', { name: 'elsewhere' }));
    fireEvent.click(screen.getByRole('button', { name: 'elsewhere' }));
    act(() => vi.advanceTimersByTime(10));
    expect(toasts()).toHaveLength(1);
    fireEvent.keyDown(document.body, { key: 'Escape' });
    expect(toasts()).toHaveLength(0);
  });

  test('a message holding markup is shown as text, never turned into elements', () => {
    const planted = vi.fn();
    (window as unknown as { planted: () => void }).planted = planted;
    mount();
    act(() => show('<img src=x onerror="window.planted()"><b>bold</b>', 'error'));
    const message = document.querySelector('.feedback-message')!;
    expect(message.querySelector('img, b')).toBeNull();
    expect(message.textContent).toContain('<img src=x onerror="window.planted()"><b>bold</b>');
    expect(planted).not.toHaveBeenCalled();
  });

  test('the function keeps one identity, and outside a provider it does nothing', () => {
    const { rerender } = mount();
    const first = show;
    rerender(
      <FeedbackToastProvider>
        <Capture />
      </FeedbackToastProvider>,
    );
    expect(show).toBe(first);
    render(<Capture />);
    expect(() => show('Nobody listens')).not.toThrow();
  });
});
