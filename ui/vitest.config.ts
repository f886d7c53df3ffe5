import react from '@vitejs/plugin-react';
import { defineConfig } from 'vitest/config';

// Pure logic and components in jsdom. The web site settings are the build's; the
// tests use their own.
export default defineConfig({
  plugins: [react()],
  define: {
    __TAVRO_SITE_ORIGIN__: JSON.stringify('https://site.example'),
    __TAVRO_ALLIANCE_PATH__: JSON.stringify('/console/partners'),
  },
  test: {
    environment: 'jsdom',
    include: ['tests/unit/**/*.test.{ts,tsx}'],
    setupFiles: ['tests/unit/setup.ts'],
    css: false,
  },
});
