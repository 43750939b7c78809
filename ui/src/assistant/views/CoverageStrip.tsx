import { Tag } from 'antd';
import styles from '../../app/index.module.css';
import { countBadgeText, type CoverageView } from '../coverage/coverageView';
import { cardTexts } from '../texts';
import { CutOffLine } from './CutOffLine';
import { WholeRuns } from '../../shared/WholeRuns';

export interface CoverageStripProps {
  coverage: CoverageView;
  linked: boolean;
}

// Each source with its status and cut-off; finance and chat cut-offs stand apart.
export function CoverageStrip({ coverage, linked }: CoverageStripProps) {
  return (
    <div className={styles.assistantNoteCard}>
      <strong>{cardTexts.stripTitle}</strong>
      <CutOffLine coverage={coverage} linked={linked} />
      {coverage.nonTextNotes.map((note) => (
        <div key={note.key}>{note.text}</div>
      ))}
      <div className={styles.assistantChipRow}>
        {coverage.items.map((item) => (
          <Tag
            key={item.key}
            data-coverage-status={item.status}
            data-coverage-asof={item.asOf || item.coverageUntil}
          >
            {`${item.label}：${item.statusLabel}${countBadgeText(item)}`}
            {item.asOf !== '' && <WholeRuns text={cardTexts.badgeAsOf + item.asOf} />}
            {item.duplicateText !== '' && (
              <span className={styles.assistantDuplicateTag}>{item.duplicateText}</span>
            )}
          </Tag>
        ))}
      </div>
    </div>
  );
}
