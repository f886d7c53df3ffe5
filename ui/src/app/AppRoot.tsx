// The application root: the frame that every screen of the page stands in.
export function AppRoot() {
  return (
    <div className="app-shell single-layout aurora-background">
      <main>
        <div className="page">
          <img className="official-brand" src="/assets/tavro-logo-dark.png" alt="Tavro" width={180} />
        </div>
      </main>
    </div>
  );
}
