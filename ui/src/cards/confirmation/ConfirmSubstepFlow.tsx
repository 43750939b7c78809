import { useRef, useState } from 'react';
import { idOf, listOf } from '../../fields/readers';
import { cardTexts as texts } from './cardTexts';
import { currentSubstep, optionKey, stepCard, type StepOption } from './confirmCardModel';
import type { ConfirmViewContext } from './confirmCardProps';
import { isPrepayRecharge, type ConfirmPayload } from './confirmPayload';
import { ConfirmSubstepStrip } from './ConfirmSubstepStrip';
import styles from './OrderConfirmCard.module.css';
import { MappingExchangePanel } from './MappingExchangePanel';
import { PrepayRechargeConfirmView } from './PrepayRechargeConfirmView';
import { PurchaseConfirmView } from './PurchaseConfirmView';
import { SubmitLockBar } from './SubmitLockBar';
import { SubstepCard } from './SubstepCard';

export interface ConfirmSubstepFlowProps {
  context: ConfirmViewContext;
  payload: ConfirmPayload;
}

export function ConfirmSubstepFlow({ context, payload }: ConfirmSubstepFlowProps) {
  const { input } = context;
  const [running, setRunning] = useState<string | null>(null);
  const runningRef = useRef(false);
  const current = currentSubstep(payload);
  if (!current) return null;
  const { step, steps, index, kind } = current;
  const strip = <ConfirmSubstepStrip steps={steps} current={index} />;

  if (kind === 'final_submit') {
    // The final step submits for the payload's own session only.
    const sessionId = idOf(payload.session_id) || undefined;
    return (
      <div className={styles.confirmPage}>
        <div className={styles.confirmFinalStrip}>{strip}</div>
        {isPrepayRecharge(payload) ? (
          <PrepayRechargeConfirmView
            context={context}
            payload={payload}
            sessionId={sessionId}
            allConfirmed
          />
        ) : (
          <PurchaseConfirmView
            context={context}
            payload={payload}
            submitText={texts.submitFinal}
            sessionId={sessionId}
          />
        )}
      </div>
    );
  }

  const card = stepCard(step);
  if (!card) {
    return (
      <div className={styles.confirmScroll}>
        {strip}
        <div className={styles.confirmStepPrompt}>{texts.unknownStep(kind)}</div>
      </div>
    );
  }

  const choose = (option: StepOption) => {
    if (runningRef.current) return;
    runningRef.current = true;
    setRunning(optionKey(option));
    const settle = () => {
      runningRef.current = false;
      setRunning(null);
    };
    input
      .onSubstepAdvance({ substepId: step.substep_id, selectedOption: option, substepKind: kind })
      .then(settle, settle);
  };

  return (
    <div className={styles.confirmScroll}>
      {strip}
      {input.submitLocked && (
        <SubmitLockBar note={input.submitLockNote} onRetry={input.onSubmitLockRetry} />
      )}
      <SubstepCard
        title={card.title}
        prompt={card.prompt}
        options={card.options}
        running={running ?? (input.substepAnswering ? optionKey(input.substepAnswering) : null)}
        locked={input.submitLocked === true}
        onChoose={choose}
      >
        {kind === 'temp_change_mapping' && (
          <MappingExchangePanel payload={payload} consumeSummary={listOf(step.consume_summary)} />
        )}
      </SubstepCard>
    </div>
  );
}
