import { defineConfig } from 'vite';
import react from '@vitejs/plugin-react';

// The page is embedded in the executable and runs under a policy that lets it load
// nothing from elsewhere: one script, one style sheet, the font and images by file.
// The product web site, opened by the page itself only outside the desktop shell:
// settings of the build, handed over by CMake.
function build_setting(name: string): string {
  const value = process.env[name];
  if (value === undefined) throw new Error(`${name} is not set: build the page through CMake`);
  return value;
}

export default defineConfig({
  plugins: [react()],
  define: {
    __TAVRO_SITE_ORIGIN__: JSON.stringify(build_setting('TAVRO_SITE_ORIGIN')),
    __TAVRO_ALLIANCE_PATH__: JSON.stringify(build_setting('TAVRO_ALLIANCE_PATH')),
  },
  base: '/',
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    assetsInlineLimit: 0,
    sourcemap: false,
    chunkSizeWarningLimit: 2048, // one chunk by design: the page is embedded whole
    modulePreload: { polyfill: false },
    rolldownOptions: { output: { codeSplitting: false } },
  },
  server: { host: '127.0.0.1', port: 1420, strictPort: true },
});
