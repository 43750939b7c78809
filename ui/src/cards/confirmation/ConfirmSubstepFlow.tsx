import { useRef, useState } from 'react';
import { listOf, textOf } from '../../fields/readers';
import { cardTexts as texts } from './cardTexts';
import { currentSubstep, stepCard, type StepOption } from './confirmCardModel';
import type { ConfirmViewContext } from './confirmCardProps';
import { isPrepayRecharge, confirmRemark, previewOf, type ConfirmPayload } from './confirmPayload';
import { ConfirmSubstepStrip } from './ConfirmSubstepStrip';
import { exchangeConsumeGroups, exchangeSettlement, settlementPrediction } from './exchange';
import { ExchangeSettlementPanel } from './ExchangeSettlementPanel';
import styles from './OrderConfirmCard.module.css';
import { PrepayRechargeConfirmView } from './PrepayRechargeConfirmView';
import { confirmProductGroups } from './productGroups';
import { PurchaseConfirmView } from './PurchaseConfirmView';
import { SubmitLockBar } from './SubmitLockBar';
import { SubstepCard } from './SubstepCard';

export interface ConfirmSubstepFlowProps {
  context: ConfirmViewContext;
  payload: ConfirmPayload;
}

// The exchange as the mapping step shows it: the step's own consume summary, the products
// without the assistant's price list.
function MappingPanel({
  payload,
  consumeSummary,
}: {
  payload: ConfirmPayload;
  consumeSummary: unknown;
}) {
  const consume = exchangeConsumeGroups(payload, consumeSummary);
  if (consume.length === 0) return null;
  const { items_detail: _prices, ...withoutPrices } = payload;
  const groups = confirmProductGroups(withoutPrices);
  const money = exchangeSettlement(consume, groups, settlementPrediction(previewOf(payload)));
  return (
    <ExchangeSettlementPanel
      consume={consume}
      groups={groups}
      money={money}
      settlementYuan={money.settlementYuan}
      remark={confirmRemark(payload)}
      editable={false}
    />
  );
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
    const sessionId = textOf(payload.session_id) || undefined;
    return (
      <div className={styles.confirmPage}>
        <div className={styles.confirmScroll}>{strip}</div>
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
    setRunning(String(option.value));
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
        running={running}
        locked={input.submitLocked === true}
        onChoose={choose}
      >
        {kind === 'temp_change_mapping' && (
          <MappingPanel payload={payload} consumeSummary={listOf(step.consume_summary)} />
        )}
      </SubstepCard>
    </div>
  );
}
