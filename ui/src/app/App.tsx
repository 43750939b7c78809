import { useEffect, useState } from 'react';
import { findSellerAccount, sellerDisplayName } from '../api/sellerAccounts';
import { startPageSession } from '../session/pageSession';
import { MarkdownText } from '../shared/MarkdownText';
import styles from './index.module.css';

const fullbleedClass = 'db-toolbar-fullbleed';

export function App() {
  const [authed, setAuthed] = useState(false);
  const [serviceWxId, setServiceWxId] = useState('');
  const [serviceName, setServiceName] = useState('');

  useEffect(() => {
    document.body.classList.add(fullbleedClass);
    const session = startPageSession(window, {
      onLogin: setAuthed,
      onHostView: (view) => setServiceWxId(view.serviceWxId),
    });
    return () => {
      session.stop();
      document.body.classList.remove(fullbleedClass);
    };
  }, []);

  useEffect(() => {
    if (!authed || serviceWxId === '') return;
    let current = true;
    findSellerAccount(serviceWxId)
      .then((account) => current && setServiceName(sellerDisplayName(account)))
      .catch(() => {});
    return () => {
      current = false;
    };
  }, [authed, serviceWxId]);

  return (
    <div className={`db-toolbar ${styles.root}`}>
      <MarkdownText text={serviceName === '' ? '加载中…' : serviceName} />
    </div>
  );
}
