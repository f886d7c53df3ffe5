// The page's language: chosen once at start, switched only from the avatar menu,
// and remembered in local storage for the next start.
import i18next from 'i18next';
import { initReactI18next } from 'react-i18next';

import { EnDictionary, ZhDictionary } from './dictionaries';

export type Language = 'zh' | 'en';

export const LANGUAGE_STORAGE_KEY = 'tavro.language';

function stored_language(): string | null {
  try {
    return window.localStorage.getItem(LANGUAGE_STORAGE_KEY);
  } catch {
    return null; // a storage that cannot be read counts as no value
  }
}

export function initial_language(): Language {
  const stored = stored_language();
  if (stored === 'zh' || stored === 'en') return stored;
  const preferred = typeof navigator === 'undefined' ? '' : (navigator.language ?? '');
  return preferred.toLowerCase().startsWith('zh') ? 'zh' : 'en';
}

export function current_language(): Language {
  return (i18next.language ?? '').startsWith('zh') ? 'zh' : 'en';
}

export async function set_language(language: Language): Promise<void> {
  try {
    window.localStorage.setItem(LANGUAGE_STORAGE_KEY, language);
  } catch {
    // the choice is then lost at the next start; the switch still happens
  }
  await i18next.changeLanguage(language);
}

// The shared instance, set up before the first render. A rejection text with ":"
// may be used as a key, so namespaces are never split off a key; texts from the
// gateway are inserted as they are, since the widgets render text, not markup.
export function setup_i18n(language: Language = initial_language()): typeof i18next {
  if (!i18next.isInitialized) {
    void i18next.use(initReactI18next).init({
      resources: { zh: { translation: ZhDictionary }, en: { translation: EnDictionary } },
      lng: language,
      fallbackLng: 'en',
      nsSeparator: false,
      keySeparator: '.',
      interpolation: { escapeValue: false },
      returnNull: false,
      initAsync: false,
    });
  }
  return i18next;
}

// A text of the shared instance, in the language of the moment it is asked for.
export function text(key: string, values?: Record<string, unknown>): string {
  return i18next.t(key, values ?? {}) as string;
}
