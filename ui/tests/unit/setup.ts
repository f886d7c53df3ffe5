import { cleanup } from '@testing-library/react';
import { afterEach } from 'vitest';

// Files that run in node (the asset checks) have no page to clean up.
afterEach(() => {
  if (typeof window === 'undefined') return;
  cleanup();
  window.localStorage.clear();
});
