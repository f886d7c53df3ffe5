import { CssBaseline, StyledEngineProvider, ThemeProvider } from '@mui/material';
import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';

import { AppRoot } from './app/AppRoot';
import { in_desktop_shell } from './bridge/native_bridge';
import { FeedbackToastProvider } from './feedback/FeedbackToastProvider';
import { setup_i18n } from './i18n/language';
import './styles/index.css';
import { AppTheme } from './theme/app_theme';

setup_i18n();

// Only where the title bar is the page's own (an overlay title bar) does the page
// carry a strip to drag the window by.
const needs_drag_region = in_desktop_shell && navigator.platform.startsWith('Mac');

// The library's styles go first, so the page's own sheet decides where both speak.
createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <StyledEngineProvider injectFirst>
      <ThemeProvider theme={AppTheme}>
        <CssBaseline />
        <FeedbackToastProvider>
          <AppRoot />
          {needs_drag_region && <div className="window-drag-region" data-tavro-drag-region="true" aria-hidden="true" />}
        </FeedbackToastProvider>
      </ThemeProvider>
    </StyledEngineProvider>
  </StrictMode>,
);
