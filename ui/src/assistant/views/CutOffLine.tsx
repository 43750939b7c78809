import styles from '../../app/index.module.css';
import type { CoverageView } from '../coverage/coverageView';
import { cardTexts } from '../texts';
import { WholeRuns } from '../../shared/WholeRuns';

export interface CutOffLineProps {
  coverage: CoverageView;
  linked: boolean;
}

// Finance and chat cut-offs side by side, never merged into one date.
export function CutOffLine({ coverage, linked }: CutOffLineProps) {
  const finance =
    coverage.financeDataThrough ||
    (linked ? cardTexts.financePending : cardTexts.financeUnlinked);
  return (
    <div className={styles.assistantSourceLine}>
      <span>
        <WholeRuns text={cardTexts.financeThrough + finance} />
      </span>
      <span>
        <WholeRuns
          text={
            cardTexts.chatThrough +
            (coverage.chatAsOf || cardTexts.none) +
            cardTexts.windowsThrough +
            (coverage.windowsChatAsOf || cardTexts.none)
          }
        />
      </span>
      <span>
        <WholeRuns text={cardTexts.momentsThrough + (coverage.momentsAsOf || cardTexts.none)} />
      </span>
    </div>
  );
}
