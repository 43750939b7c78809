import { Button } from 'antd';
import styles from '../../app/index.module.css';
import { WholeRuns } from '../../shared/WholeRuns';
import { askBarTexts } from '../texts';
import { Composer, type ComposerProps } from './Composer';

export interface AskBarProps {
  // The analysis-scope line of the coverage; nothing shown when empty.
  scopeText: string;
  composer: ComposerProps;
  onOpenScope(): void;
}

// Under the home view: what the answers rest on, and the question input.
export function AskBar({ scopeText, composer, onOpenScope }: AskBarProps) {
  return (
    <div className={styles.assistantAskBar}>
      {scopeText !== '' && (
        <div className={styles.assistantAskAux}>
          <span className={styles.assistantAskScope} title={scopeText}>
            <WholeRuns text={scopeText} />
          </span>
          <Button
            type="link"
            size="small"
            className={styles.assistantAskAuxLink}
            autoInsertSpace={false}
            onClick={onOpenScope}
          >
            {askBarTexts.scopeLink}
          </Button>
        </div>
      )}
      <Composer {...composer} />
    </div>
  );
}
