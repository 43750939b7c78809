import { useCallback, useMemo, useRef, useState } from 'react';
import { firstGiven } from '../../fields/readers';
import { formatYuanOrDash, yuanSign } from '../../money/yuan';
import { useKeepInView } from '../../shared/keepInView';
import { cardTexts as texts } from './cardTexts';
import { ActivityGroupList } from './ActivityGroupList';
import { editedValue, type CardEdits } from './cardEdits';
import { ConfirmDock } from './ConfirmDock';
import { ConfirmInfoBar } from './ConfirmInfoBar';
import {
  detailRows,
  nameMismatches,
  purchaseSubmitFen,
  purchaseTotals,
  sfNoticeAmount,
  shortfallText,
  subLineParts,
} from './confirmCardModel';
import type { ConfirmViewContext } from './confirmCardProps';
import {
  addressLineOf,
  codeLabel,
  confirmRemark,
  customerNameOf,
  previewOf,
  type ConfirmPayload,
} from './confirmPayload';
import { DuplicateOrderGuardBar } from './DuplicateOrderGuardBar';
import { duplicateGuardPrompt } from './duplicateGuard';
import { ExchangeSettlementPanel } from './ExchangeSettlementPanel';
import { NameMismatchBar } from './NameMismatchBar';
import styles from './OrderConfirmCard.module.css';
import { activityGroups } from './productGroups';
import { activityOptions, giftOptions } from './quickOptions';
import { QuickSwitchCard } from './QuickSwitchCard';
import { RemarkSection } from './RemarkSection';
import { remarkQuotes } from './remarkQuotes';
import { orderTypeLabels, payTypeLabels } from './texts';

export interface PurchaseConfirmViewProps {
  context: ConfirmViewContext;
  payload: ConfirmPayload;
  submitText: string;
  // The session a submission names: the chat's, or the payload's in the final step.
  sessionId: string | undefined;
}

export function PurchaseConfirmView({
  context,
  payload,
  submitText,
  sessionId,
}: PurchaseConfirmViewProps) {
  const { input } = context;
  const scrollRef = useRef<HTMLDivElement>(null);
  // In a short pane the customer line and the group head scroll away before the first product.
  const keepInView = useKeepInView((scroller) => scroller.querySelector('[data-product-row]'));
  const scrollerRef = useCallback(
    (scroller: HTMLDivElement | null) => {
      scrollRef.current = scroller;
      return keepInView(scroller);
    },
    [keepInView],
  );
  const [detailOpen, setDetailOpen] = useState(false);
  const totals = useMemo(
    () => purchaseTotals(payload, input.customerDisplayName),
    [payload, input.customerDisplayName],
  );
  const exchange = totals.exchange;
  const [unkept, keepHere] = useState<CardEdits>({});
  const edits = input.edits?.state ?? unkept;
  const changeEdits = input.edits?.change ?? keepHere;
  const settlementSource = exchange?.settlementYuan ?? 0;
  const remarkSource = confirmRemark(payload);
  const settlement = editedValue(edits.settlementYuan, settlementSource);
  const remark = editedValue(edits.remark, remarkSource);
  const setSettlement = (value: number) =>
    changeEdits({ ...edits, settlementYuan: { source: settlementSource, value } });
  const setRemark = (value: string) =>
    changeEdits({ ...edits, remark: { source: remarkSource, value } });
  const preview = previewOf(payload);
  const locked = input.submitLocked === true;
  const submitting = input.submitting || context.inFlight;
  const busy = submitting || locked;
  const quick = input.onQuickAction;

  const gate = { submitting, locked, settlementYuan: settlement };
  const submitFen = purchaseSubmitFen(totals, gate);
  const submit = () => {
    if (submitFen === null) return;
    context.submit({
      confirmedTotalMoneyFen: submitFen,
      ...(exchange ? { confirmedRemarks: remark } : {}),
      sessionId,
    });
  };

  const guard = totals.guard && !totals.guard.resolved ? totals.guard : null;
  const mismatches = nameMismatches(payload);
  const sfAmount = sfNoticeAmount(payload, totals.figures);
  const shortfall = shortfallText(payload);
  const chips = [
    codeLabel(firstGiven(payload, ['order_type']) ?? preview.orderType, orderTypeLabels),
    codeLabel(firstGiven(payload, ['pay_type']) ?? preview.payType, payTypeLabels),
  ].filter((chip) => chip !== '');
  const shownTotal = exchange ? settlement : totals.shownTotal;
  const quotes = quick ? remarkQuotes(payload, input.latestUserMessage ?? '') : [];

  const locate = () =>
    scrollRef.current
      ?.querySelector('[data-name-mismatch]')
      ?.scrollIntoView({ block: 'center', behavior: 'smooth' });

  return (
    <div className={styles.confirmPage}>
      {/* An undecided duplicate-order guard stays above the body: only its buttons lead on. */}
      {guard && (
        <div className={styles.confirmGuardPin}>
          <DuplicateOrderGuardBar
            guard={guard}
            disabled={busy}
            onAction={(action) => {
              const prompt = duplicateGuardPrompt(action, guard, payload);
              if (prompt && quick) quick(prompt, { type: 'duplicate_order_guard', action, guard });
            }}
          />
        </div>
      )}
      <div ref={scrollerRef} className={styles.confirmScroll}>
        {totals.missingAddress && (
          <div className={styles.missingAddressBar} role="alert">
            <span className={styles.missingAddressTag}>{texts.missingAddressTag}</span>
            <span className={styles.missingAddressHint}>{texts.addressFirst}</span>
          </div>
        )}
        <NameMismatchBar mismatches={mismatches} onLocate={locate} />
        <ConfirmInfoBar
          customerName={input.customerDisplayName?.trim() || customerNameOf(payload)}
          chips={chips}
          address={addressLineOf(payload)}
          missingAddress={totals.missingAddress}
        />
        {exchange ? (
          <ExchangeSettlementPanel
            consume={totals.consume}
            groups={totals.groups}
            money={exchange}
            settlementYuan={settlement}
            remark={remark}
            editable
            onSettlementChange={setSettlement}
            onRemarkChange={setRemark}
          />
        ) : (
          <ActivityGroupList
            groups={activityGroups(totals.groups)}
            mismatchIds={mismatches.map((entry) => entry.productId)}
          />
        )}
        <QuickSwitchCard
          activities={activityOptions(payload)}
          gifts={giftOptions(payload)}
          disabled={busy}
          onActivity={(option) => {
            if (option.prompt && quick) quick(option.prompt, { type: 'activity_switch', option });
          }}
          onGift={(option) => {
            if (option.prompt && quick) quick(option.prompt, { type: 'gift_switch', option });
          }}
        />
        {!exchange && (
          <RemarkSection
            remark={confirmRemark(payload)}
            quotes={quotes}
            disabled={busy}
            onQuote={(quote) => quick?.(quote.prompt, { type: 'quote_remark', text: quote.text })}
          />
        )}
        {sfAmount !== null && (
          <div className={styles.confirmSfNotice}>
            <div className={styles.confirmSfNoticeTitle}>
              {texts.sfNotice(`${yuanSign}${formatYuanOrDash(sfAmount)}`)}
            </div>
            <div className={styles.confirmSfNoticeMeta}>{texts.sfNoticeMeta}</div>
          </div>
        )}
        {shortfall && <div className={styles.confirmPrepayNotice}>{shortfall}</div>}
      </div>
      <ConfirmDock
        aiFixing={Boolean(payload.aiFixing)}
        draftExpired={input.draftExpired === true}
        locked={locked}
        lockNote={input.submitLockNote}
        onLockRetry={input.onSubmitLockRetry}
        totalText={formatYuanOrDash(shownTotal)}
        subLine={subLineParts(totals, detailOpen).join(texts.subLineJoin)}
        detailOpen={detailOpen}
        detail={detailRows(totals.figures)}
        onToggleDetail={() => setDetailOpen(!detailOpen)}
        submitting={submitting}
        onModify={() => input.onModify({ sessionId: input.sessionId })}
        submitText={totals.missingAddress ? texts.addressFirst : submitText}
        submitTip={totals.missingAddress ? texts.addressFirst : undefined}
        submitDisabled={submitFen === null}
        onSubmit={submit}
      />
    </div>
  );
}
