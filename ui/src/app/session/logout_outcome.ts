// Whether a failed sign-out still ended the session natively. The native side
// drops the held and the saved session before it sends the request, so any
// failure of the request itself (a gateway answer, a time-out, no connection)
// comes after the session ended. A failure before that (the saved copy could not
// be removed, the session lock, a refused argument, anything that is not a gateway
// error text) leaves the user signed in, and so does the page.
const failures_of_the_request = new Set(['timeout', 'network_error', 'contract_error']);

export function logout_ended_session(rejection: unknown): boolean {
  const value = rejection instanceof Error ? rejection.message : rejection;
  if (typeof value !== 'string') return false;
  let parsed: unknown;
  try {
    parsed = JSON.parse(value);
  } catch {
    return false;
  }
  if (typeof parsed !== 'object' || parsed === null || Array.isArray(parsed)) return false;
  const { code, status } = parsed as { code?: unknown; status?: unknown };
  if (typeof code !== 'string') return false;
  // Only an answer that came back over HTTP carries its status.
  return failures_of_the_request.has(code) || typeof status === 'number';
}
