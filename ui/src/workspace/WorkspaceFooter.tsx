// Four short lines about what the program does for its user.
import { useTranslation } from 'react-i18next';

const items: Array<[string, string]> = [
  ['◇', 'footerDiscount'],
  ['⌁', 'footerCompatibility'],
  ['ϟ', 'footerCache'],
  ['⌁', 'footerSla'],
];

export function WorkspaceFooter() {
  const { t } = useTranslation();
  return (
    <footer className="workspace-footer">
      {items.map(([glyph, key]) => (
        <span key={key}>
          <span className="footer-glyph" aria-hidden="true">
            {glyph}
          </span>
          {t(key)}
        </span>
      ))}
    </footer>
  );
}
