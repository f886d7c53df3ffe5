import { defineConfig } from '@playwright/test';

// The page's screens in Debian's Chromium (never a downloaded browser), against a
// production build served as the desktop shell serves it, at the window's fixed
// viewport: 980 x 701 at the zoom factor 0.75.
const dist = process.env.TAVRO_UI_DIST ?? 'dist';
const port = Number(process.env.TAVRO_UI_TEST_PORT ?? 4417);

export default defineConfig({
  testDir: 'tests/browser',
  testMatch: '**/*.test.ts',
  fullyParallel: true,
  workers: Number(process.env.TAVRO_UI_TEST_WORKERS ?? 4),
  reporter: process.env.PLAYWRIGHT_JSON_OUTPUT_NAME ? [['list'], ['json']] : [['list']],
  use: {
    baseURL: `http://127.0.0.1:${port}`,
    viewport: { width: 1307, height: 935 },
    launchOptions: { executablePath: process.env.TAVRO_CHROMIUM ?? '/usr/bin/chromium' },
    locale: 'en-US',
  },
  webServer: {
    command: `node tests/browser/static_server.mjs ${dist} ${port}`,
    url: `http://127.0.0.1:${port}/index.html`,
    reuseExistingServer: false,
  },
});
