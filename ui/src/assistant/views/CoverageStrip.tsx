import { Tag } from 'antd';
import styles from '../../app/index.module.css';
import { countBadgeText, type CoverageView } from '../coverage/coverageView';
import { cardTexts } from '../texts';

export interface CoverageStripProps {
  coverage: CoverageView;
  linked: boolean;
}

// Each source with its status and cut-off; finance and chat cut-offs stand apart.
export function CoverageStrip({ coverage, linked }: CoverageStripProps) {
  const finance =
    coverage.financeDataThrough ||
    (linked ? cardTexts.financePending : cardTexts.financeUnlinked);
  return (
    <div className={styles.assistantNoteCard}>
      <strong>{cardTexts.stripTitle}</strong>
      <div className={styles.assistantSourceLine}>
        <span>{cardTexts.financeThrough + finance}</span>
        <span>
          {cardTexts.chatThrough}
          {coverage.chatAsOf || cardTexts.none}
          {cardTexts.windowsThrough}
          {coverage.windowsChatAsOf || cardTexts.none}
        </span>
        <span>{cardTexts.momentsThrough + (coverage.momentsAsOf || cardTexts.none)}</span>
      </div>
      {coverage.nonTextNotes.map((note) => (
        <div key={note.key}>{note.text}</div>
      ))}
      <div>
        {coverage.items.map((item) => (
          <Tag
            key={item.key}
            data-coverage-status={item.status}
            data-coverage-asof={item.asOf || item.coverageUntil}
          >
            {`${item.label}：${item.statusLabel}${countBadgeText(item)}`}
            {item.asOf !== '' && cardTexts.badgeAsOf + item.asOf}
            {item.duplicateText !== '' && (
              <span className={styles.assistantDuplicateTag}>{item.duplicateText}</span>
            )}
          </Tag>
        ))}
      </div>
    </div>
  );
}
