import { WalletOutlined } from '@ant-design/icons';
import { Button, Tag } from 'antd';
import { Fragment, type ReactNode } from 'react';
import { formatYuan, yuanSign } from '../../money/yuan';
import { cardTexts as texts } from './cardTexts';
import type { ConfirmViewContext } from './confirmCardProps';
import { customerNameOf, type ConfirmPayload } from './confirmPayload';
import { DuplicateOrderGuardBar } from './DuplicateOrderGuardBar';
import { duplicateGuardPrompt, duplicateOrderGuard } from './duplicateGuard';
import styles from './OrderConfirmCard.module.css';
import { rechargeView } from './rechargeView';
import { ScreenshotLinks } from './ScreenshotLinks';
import { SubmitLockBar } from './SubmitLockBar';

export interface PrepayRechargeConfirmViewProps {
  context: ConfirmViewContext;
  payload: ConfirmPayload;
  sessionId: string | undefined;
  // The last step of the step flow: every confirmation is answered.
  allConfirmed?: boolean;
}

export function PrepayRechargeConfirmView(props: PrepayRechargeConfirmViewProps) {
  const { context, payload, allConfirmed } = props;
  const { input } = context;
  const view = rechargeView(payload);
  const guard = duplicateOrderGuard(payload, input.customerDisplayName);
  const openGuard = guard && !guard.resolved ? guard : null;
  const locked = input.submitLocked === true;
  const submitting = input.submitting || context.inFlight;
  const amountFen = view.amountFen;
  const blocked =
    submitting || locked || amountFen === null || view.missingPayTime || openGuard !== null;
  const quick = input.onQuickAction;

  const rows: [string, ReactNode][] = [
    [
      texts.rechargeCustomer,
      input.customerDisplayName?.trim() || customerNameOf(payload) || texts.dash,
    ],
    [
      texts.rechargeAmount,
      <span key="amount" className={styles.confirmRechargeAmount}>
        {amountFen === null ? texts.dash : `${yuanSign}${formatYuan(amountFen / 100)}`}
      </span>,
    ],
    [texts.rechargeSource, view.source || texts.dash],
    [texts.rechargePayWay, view.payWay || texts.rechargePayWayDefault],
    [texts.rechargePayTime, view.payTime],
    ...(view.remark ? [[texts.rechargeRemark, view.remark] as [string, ReactNode]] : []),
    [
      texts.rechargeShots,
      <ScreenshotLinks key="shots" addresses={view.screenshots} onOpen={input.onOpenLink} />,
    ],
  ];

  return (
    <div className={styles.confirmRechargeCard}>
      <div className={styles.confirmStepHead}>
        <WalletOutlined aria-hidden />
        <span className={styles.confirmStepTitle}>
          {allConfirmed ? texts.rechargeDoneTitle : texts.rechargeTitle}
        </span>
        {view.missingPayTime && (
          <span className={styles.missingPayTimeTag}>{texts.missingPayTimeTag}</span>
        )}
        <Tag color={allConfirmed ? 'success' : 'processing'}>
          {allConfirmed ? texts.rechargeReady : texts.rechargeStatus}
        </Tag>
      </div>
      {openGuard && (
        <DuplicateOrderGuardBar
          guard={openGuard}
          disabled={submitting || locked}
          onAction={(action) => {
            const prompt = duplicateGuardPrompt(action, openGuard, payload);
            if (prompt && quick) {
              quick(prompt, { type: 'duplicate_order_guard', action, guard: openGuard });
            }
          }}
        />
      )}
      <div className={styles.confirmRechargeRows}>
        {rows.map(([label, value]) => (
          <Fragment key={label}>
            <span className={styles.confirmRechargeLabel}>{label}</span>
            <span>{value}</span>
          </Fragment>
        ))}
      </div>
      {locked && <SubmitLockBar note={input.submitLockNote} onRetry={input.onSubmitLockRetry} />}
      <div className={styles.confirmRechargeActions}>
        <Button
          autoInsertSpace={false}
          disabled={submitting}
          onClick={() => input.onModify({ sessionId: input.sessionId })}
        >
          {texts.modify}
        </Button>
        <Button
          type="primary"
          danger
          autoInsertSpace={false}
          loading={submitting}
          disabled={blocked}
          onClick={() => {
            if (blocked || amountFen === null) return;
            context.submit({
              confirmedTotalMoneyFen: amountFen,
              confirmedMoneyFen: amountFen,
              targetTool: 'submit_prepay_recharge',
              sessionId: props.sessionId,
            });
          }}
        >
          {texts.rechargeSubmit}
        </Button>
      </div>
    </div>
  );
}
