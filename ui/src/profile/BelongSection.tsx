import styles from '../app/index.module.css';
import type { KeyStatus } from './keyStatus';
import { asFields } from '../fields/readers';
import { agentName, agentsOf, isBelongingAgent } from './profileFields';
import { profileTexts } from './texts';

export interface BelongSectionProps {
  contacts: unknown;
  belong: unknown;
  status: KeyStatus;
}

export function BelongSection({ contacts, belong, status }: BelongSectionProps) {
  if (status !== 'ready') {
    const hint = status === 'pending' ? profileTexts.loading : profileTexts.belongFailed;
    return <div className={styles.card}>{hint}</div>;
  }
  const agents = agentsOf(contacts);
  const belongRecord = asFields(belong);
  return (
    <div className={styles.card}>
      {agents.length === 0 ? (
        profileTexts.noData
      ) : (
        <div className={styles.serviceTags}>
          {agents.map((agent, index) => (
            <span key={index} className={styles.serviceTag}>
              {agentName(agent)}
              {isBelongingAgent(agent, belongRecord, contacts) && (
                <span className={styles.serviceTagBadge}>{profileTexts.belongBadge}</span>
              )}
            </span>
          ))}
        </div>
      )}
    </div>
  );
}
