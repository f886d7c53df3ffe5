import { expect, policy_violations, test } from './fixtures';
import { signed_in_bridge } from './workspace_fixtures';

// Elements carrying a family's classes, for the rules of the one style sheet.
async function place(page: import('@playwright/test').Page, html: string) {
  await page.evaluate((markup) => {
    const holder = document.createElement('div');
    holder.id = 'placed';
    holder.innerHTML = markup;
    document.body.append(holder);
  }, html);
}

const style = (page: import('@playwright/test').Page, selector: string, property: string) =>
  page.locator(selector).first().evaluate((element, name) => getComputedStyle(element).getPropertyValue(name), property);

// Signed in, the page stands in the application frame.
test.use({ bridge: signed_in_bridge() });

test.beforeEach(async ({ page }) => {
  await page.goto('/');
  await expect(page.locator('.app-shell')).toBeVisible();
});

test('the page comes up under the policy: script, sheet, font and images load, nothing is refused', async ({ page }) => {
  const font = await page.evaluate(async () => {
    const faces = await document.fonts.load('16px "Noto Sans SC"', '连接');
    return faces.map((face) => [face.family.replace(/"/g, ''), face.status, face.weight]);
  });
  expect(font).toEqual([['Noto Sans SC', 'loaded', '100 900']]);
  const images = await page.evaluate(async () => {
    const keys = ['/assets/tavro-icon.png', '/assets/tavro-logo-dark.png', '/assets/login-backdrop.webp',
      '/assets/login-heading-blank.webp', '/assets/workspace-wallet.webp', '/assets/support-qr.jpg',
      '/assets/agents/desktop-claude.png', '/assets/agents/desktop-codex.png', '/assets/agents/workbuddy.png',
      '/assets/agents/deepseek-harness.png'];
    return Promise.all(keys.map((key) => new Promise((resolve) => {
      const image = new Image();
      image.onload = () => resolve(`${key} ${image.naturalWidth}x${image.naturalHeight}`);
      image.onerror = () => resolve(`${key} failed`);
      image.src = key;
    })));
  });
  expect(images).toEqual([
    '/assets/tavro-icon.png 512x512', '/assets/tavro-logo-dark.png 1140x191', '/assets/login-backdrop.webp 1672x941',
    '/assets/login-heading-blank.webp 720x175', '/assets/workspace-wallet.webp 148x148',
    '/assets/support-qr.jpg 1254x1254', '/assets/agents/desktop-claude.png 300x300',
    '/assets/agents/desktop-codex.png 300x300', '/assets/agents/workbuddy.png 300x300',
    '/assets/agents/deepseek-harness.png 300x300',
  ]);
  expect(await policy_violations(page)).toEqual([]);
});

test('the policy refuses what the page must never do: fetch, outside images and inline script', async ({ page }) => {
  const outcome = await page.evaluate(async () => {
    const fetched = await fetch('https://127.0.0.1:9/').then(() => 'fetched', () => 'refused');
    const image = await new Promise((resolve) => {
      const img = new Image();
      img.onload = () => resolve('loaded');
      img.onerror = () => resolve('refused');
      img.src = 'https://127.0.0.1:9/x.png';
    });
    const script = document.createElement('script');
    script.textContent = 'window.__inline_ran = true;';
    document.head.append(script);
    return [fetched, image, (window as unknown as { __inline_ran?: boolean }).__inline_ran === true];
  });
  expect(outcome).toEqual(['refused', 'refused', false]);
  const refused = await policy_violations(page);
  expect(refused.some((line) => line.startsWith('connect-src'))).toBe(true);
  expect(refused.some((line) => line.startsWith('img-src'))).toBe(true);
  expect(refused.some((line) => line.startsWith('script-src'))).toBe(true);
});

test('a path that is not a file receives the page shell', async ({ page }) => {
  await page.goto('/no/such/screen');
  await expect(page.locator('.app-shell')).toBeVisible();
  await expect(page).toHaveTitle('Tavro Desktop');
  expect(await page.locator('html').getAttribute('lang')).toBe('zh-CN');
});

test('the theme: primary colour, font family, colours of the body', async ({ page }) => {
  const root = await page.evaluate(() => getComputedStyle(document.documentElement).getPropertyValue('--mui-palette-primary-main').trim());
  expect(root.toLowerCase()).toBe('#5478ff');
  expect(await style(page, 'body', 'font-family')).toMatch(/^"Noto Sans SC"/);
  expect(await style(page, 'body', 'background-color')).toBe('rgb(247, 248, 251)');
  expect(await style(page, 'body', 'color')).toBe('rgb(32, 42, 53)');
});

test('the application frame at the window size', async ({ page }) => {
  expect(await style(page, '.app-shell', 'background-color')).toBe('rgb(247, 247, 253)');
  expect(await style(page, '.app-shell', 'overflow-x')).toBe('hidden');
  expect(await style(page, '.app-shell main', 'max-width')).toBe('1000px');
  expect(await style(page, '.app-shell main', 'padding-left')).toBe('32px');
  const box = await page.locator('.app-shell main').boundingBox();
  expect(box!.x).toBeCloseTo((1307 - 1000) / 2, 0);
  expect(await style(page, '.app-shell .page', 'padding-top')).toBe('20px');
  expect(await page.locator('.window-drag-region').count()).toBe(0);
});

test('the toast family: place, shape and the colours of each severity', async ({ page }) => {
  await place(page, `
    <div class="feedback-toast MuiSnackbar-root" style="position: fixed">
      <div class="feedback-message MuiAlert-root MuiAlert-colorError">
        <div class="MuiAlert-icon"></div><div class="MuiAlert-message">${'long words '.repeat(80)}</div>
        <div class="MuiAlert-action"></div>
      </div>
    </div>
    <div class="feedback-message MuiAlert-root MuiAlert-colorSuccess" id="success"></div>
    <div class="feedback-message MuiAlert-root MuiAlert-colorInfo" id="info"></div>`);
  expect(await style(page, '.feedback-toast', 'top')).toBe('24px');
  const toast = await page.locator('.feedback-toast').boundingBox();
  expect(toast!.width).toBeLessThanOrEqual(480);
  expect(toast!.x + toast!.width / 2).toBeCloseTo(1307 / 2, 0);
  const error = '.feedback-toast .feedback-message';
  expect(await style(page, error, 'grid-template-columns')).toMatch(/^22px .+ 28px$/);
  expect(await style(page, error, 'border-radius')).toBe('13px');
  expect(await style(page, error, 'min-height')).toBe('46px');
  expect(await style(page, error, 'background-color')).toBe('rgb(255, 245, 243)');
  expect(await style(page, error, 'color')).toBe('rgb(150, 61, 49)');
  expect(await style(page, '#success', 'background-color')).toBe('rgb(242, 251, 245)');
  expect(await style(page, '#info', 'border-top-color')).toBe('rgb(201, 214, 251)');
  const message = await page.locator('.feedback-toast .MuiAlert-message').boundingBox();
  expect(message!.height).toBeLessThanOrEqual(935 * 0.3 + 1);
  expect(await style(page, '.feedback-toast .MuiAlert-message', 'overflow-y')).toBe('auto');
});

test('a request for reduced motion switches every animation and transition off', async ({ page }) => {
  const moving = `<div id="moving" style="animation: spin 1s linear infinite; transition: opacity 2s"></div>
    <style>@keyframes spin { to { transform: rotate(360deg); } }</style>`;
  await place(page, moving);
  expect(await style(page, '#moving', 'animation-name')).toBe('spin');
  expect(await style(page, '#moving', 'transition-duration')).toBe('2s');
  await page.emulateMedia({ reducedMotion: 'reduce' });
  expect(await style(page, '#moving', 'animation-name')).toBe('none');
  expect(await style(page, '#moving', 'transition-duration')).toBe('0s');
});
