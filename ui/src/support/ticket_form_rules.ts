// When a ticket form may be sent.
export interface FormInput {
  creating: boolean;
  category: string;
  subject: string;
  body: string;
  captcha_shown: boolean;
  captcha_loaded: boolean;
  captcha_code: string;
}

export function can_submit(form: FormInput): boolean {
  if (form.body.trim() === '') return false;
  if (form.creating && (form.category === '' || form.subject.trim() === '')) return false;
  if (form.captcha_shown && !(form.captcha_loaded && /^\d+$/.test(form.captcha_code.trim()))) return false;
  return true;
}
