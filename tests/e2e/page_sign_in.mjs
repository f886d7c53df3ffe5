// Signing in through the real page, as a person does: the e-mail and password, then
// the six digits the fake gateway accepts, typed with WebDriver element commands.
// The driver's pointer clicks do not reach the buttons of the zoomed page here, so
// buttons are pressed from the keyboard.
export const ENTER = '\uE007';

export async function sign_in_through_page(session, { email = 'user@example.com', password = 'pw-1' } = {}) {
  await session.type('#tavro-email', email);
  await session.type('#tavro-password', `${password}${ENTER}`);
  await session.element('#tavro-code-form input[aria-label="Code digit 6"]:not([disabled])');
  await session.type('input[aria-label="Code digit 1"]', '123456');
  await session.type('input[aria-label="Code digit 6"]', ENTER);
  await session.element('.masthead .profile-button');
}

// The page's text once `css` holds what `accept` looks for (polled).
export async function text_when(session, css, accept, { timeout = 15000 } = {}) {
  const deadline = Date.now() + timeout;
  let last = null;
  while (Date.now() < deadline) {
    last = await session.execute(`const element = document.querySelector(arguments[0]); return element ? element.innerText : null;`, css);
    if (last !== null && accept(last)) return last;
    await new Promise((r) => setTimeout(r, 100));
  }
  throw new Error(`${css} never showed what was expected; last: ${JSON.stringify(last)}`);
}
