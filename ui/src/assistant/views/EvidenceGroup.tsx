import { MarkdownText } from '../../shared/MarkdownText';
import styles from '../../app/index.module.css';
import { saysSomething, type EvidenceItem } from '../display/evidence';
import { viewTexts } from '../texts';

export interface EvidenceGroupProps {
  label: string;
  items: EvidenceItem[];
  id?: string;
  onOpenLink?(url: string): void;
}

// Facts, inferences, open points or suggestions under one label; an item that says nothing is
// left out, and a list left empty shows nothing.
export function EvidenceGroup({ label, items, id, onOpenLink }: EvidenceGroupProps) {
  const shown = items.filter(saysSomething);
  if (shown.length === 0) return null;
  return (
    <div className={styles.assistantEpistemicGroup} id={id}>
      <div className={styles.assistantEpistemicLabel}>{label}</div>
      {shown.map((item, index) => (
        <div className={styles.assistantEpistemicItem} key={index}>
          <strong>【{item.kind || label}】</strong>
          <MarkdownText text={item.text} onOpenLink={onOpenLink} />
          {item.quote !== '' && (
            <div>
              {viewTexts.quotePrefix}
              {item.quote}
              {viewTexts.quoteSuffix}
            </div>
          )}
          <div className={styles.assistantSourceLine}>
            {item.source !== '' && <span>{viewTexts.source + item.source}</span>}
            {item.occurredAt !== '' && <span>{viewTexts.time + item.occurredAt}</span>}
            {item.unavailableReason !== '' && (
              <span>{viewTexts.reason + item.unavailableReason}</span>
            )}
            {item.duplicateText !== '' && (
              <span className={styles.assistantDuplicateTag}>{item.duplicateText}</span>
            )}
          </div>
        </div>
      ))}
    </div>
  );
}
