import { Fragment } from 'react';
import { idOf, type Fields } from '../../fields/readers';
import { joinClasses } from '../../shared/joinClasses';
import { stepKindLabel } from './confirmCardModel';
import { cardTexts as texts } from './cardTexts';
import styles from './OrderConfirmCard.module.css';

export interface ConfirmSubstepStripProps {
  steps: Fields[];
  current: number;
}

export function ConfirmSubstepStrip({ steps, current }: ConfirmSubstepStripProps) {
  return (
    <div className={styles.confirmSubstepStrip}>
      {steps.map((step, index) => {
        const label = stepKindLabel(idOf(step.kind));
        const state =
          index < current
            ? styles.confirmSubstepDone
            : index === current
              ? styles.confirmSubstepCurrent
              : styles.confirmSubstepPending;
        return (
          <Fragment key={index}>
            {index > 0 && <span className={styles.confirmSubstepSep}>{texts.stepSeparator}</span>}
            <span
              className={joinClasses(styles.confirmSubstepItem, state)}
              aria-current={index === current ? 'step' : undefined}
            >
              {index < current ? `${texts.stepDonePrefix}${label}` : label}
            </span>
          </Fragment>
        );
      })}
    </div>
  );
}
