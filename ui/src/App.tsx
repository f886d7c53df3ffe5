import { useEffect, useState } from 'react';
import { inDesktopShell } from './bridge';

export function App() {
  const [shell, setShell] = useState(false);
  useEffect(() => setShell(inDesktopShell()), []);
  return (
    <main className="app-alive" data-shell={shell ? 'desktop' : 'browser'}>
      <h1>Tavro Connect</h1>
      <p>{shell ? 'Connected to the desktop shell.' : 'Running outside the desktop shell.'}</p>
    </main>
  );
}
