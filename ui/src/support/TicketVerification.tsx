// The captcha of a ticket form: the picture, the digits typed from it, a refresh.
import { Button } from '@mui/material';

import type { TicketCaptchaAnswer } from '../bridge/commands';

export interface TicketVerificationProps {
  captcha: TicketCaptchaAnswer | undefined;
  failed: boolean;
  code: string;
  onCode: (code: string) => void;
  onRefresh: () => void;
  submitting: boolean;
}

function Picture({ captcha, failed }: { captcha: TicketCaptchaAnswer | undefined; failed: boolean }) {
  if (captcha !== undefined) return <img src={captcha.imageBase64} alt="Verification code image" />;
  return <span role="status">{failed ? 'Code unavailable' : 'Loading code…'}</span>;
}

export function TicketVerification({ captcha, failed, code, onCode, onRefresh, submitting }: TicketVerificationProps) {
  const loading = captcha === undefined && !failed;
  return (
    <div className="ticket-field">
      <label htmlFor="ticket-captcha-code">Verification code</label>
      <div className="ticket-verification">
        <div className="ticket-code-image">
          <Picture captcha={captcha} failed={failed} />
        </div>
        <input
          id="ticket-captcha-code"
          name="captchaCode"
          required
          inputMode="numeric"
          pattern="[0-9]+"
          autoComplete="off"
          placeholder="Enter the digits shown"
          value={code}
          disabled={submitting || captcha === undefined}
          onChange={(event) => onCode(event.target.value)}
        />
        <Button variant="outlined" className="ticket-secondary ticket-refresh" disabled={loading || submitting} onClick={onRefresh}>
          Refresh code
        </Button>
      </div>
    </div>
  );
}
