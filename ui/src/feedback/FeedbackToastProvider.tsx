// One toast at a time, through which the screens report success and failure.
import { Alert, Snackbar, type SnackbarCloseReason } from '@mui/material';
import { createContext, useCallback, useContext, useRef, useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';

export type ToastSeverity = 'success' | 'info' | 'error';

export interface Toast {
  id: number;
  message: string;
  severity: ToastSeverity;
}

export type ShowToast = (message: string, severity?: ToastSeverity) => void;

const ignore: ShowToast = () => {};
const FeedbackContext = createContext<ShowToast>(ignore);

export const ERROR_TOAST_MS = 10_000;
export const OTHER_TOAST_MS = 6_500;

export function use_feedback(): ShowToast {
  return useContext(FeedbackContext);
}

export function FeedbackToastProvider({ children }: { children: ReactNode }) {
  const { t } = useTranslation();
  const [toast, setToast] = useState<Toast | null>(null);
  const counter = useRef(0);

  const show_toast = useCallback<ShowToast>((message, severity = 'info') => {
    counter.current += 1;
    setToast({ id: counter.current, message, severity });
  }, []);

  // A click elsewhere on the page leaves the toast in place; every other close
  // request (its time running out, Escape) clears it.
  const on_close = (_event: unknown, reason?: SnackbarCloseReason) => {
    if (reason === 'clickaway') return;
    setToast(null);
  };

  return (
    <FeedbackContext.Provider value={show_toast}>
      {children}
      {toast && (
        <Snackbar
          key={toast.id}
          className="feedback-toast"
          open
          anchorOrigin={{ vertical: 'top', horizontal: 'center' }}
          autoHideDuration={toast.severity === 'error' ? ERROR_TOAST_MS : OTHER_TOAST_MS}
          onClose={on_close}
        >
          <Alert
            className="feedback-message"
            variant="standard"
            severity={toast.severity}
            role={toast.severity === 'error' ? 'alert' : 'status'}
            closeText={t('close')}
            onClose={() => setToast(null)}
          >
            {toast.message}
          </Alert>
        </Snackbar>
      )}
    </FeedbackContext.Provider>
  );
}
