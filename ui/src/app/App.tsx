import { useEffect } from 'react';
import { loadFrameworkApi } from '../host/frameworkApi';
import { MarkdownText } from '../shared/MarkdownText';
import styles from './index.module.css';

const fullbleedClass = 'db-toolbar-fullbleed';

export function App() {
  useEffect(() => {
    document.body.classList.add(fullbleedClass);
    // The start-up handshake with the shell begins by fetching the page API (inside it only).
    loadFrameworkApi(window).catch((error: unknown) =>
      console.error('[toolbar-bridge] native transport failed', error),
    );
    return () => document.body.classList.remove(fullbleedClass);
  }, []);

  return (
    <div className={`db-toolbar ${styles.root}`}>
      <MarkdownText text="加载中…" />
    </div>
  );
}
