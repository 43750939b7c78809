import { CheckCircleFilled, ClockCircleFilled, CloseCircleFilled } from '@ant-design/icons';
import { Button, Tag, message } from 'antd';
import { useState, type ReactNode } from 'react';
import { codeLabel } from '../confirmation/confirmPayload';
import { orderTypeLabels } from '../confirmation/texts';
import { buildMarkRequest, markTypes, type MarkAction } from '../../followups/followRequests';
import type { FollowRuntime } from '../../followups/followRuntime';
import { formatYuan, yuanSign } from '../../money/yuan';
import { copyText } from '../../shared/copyText';
import { joinClasses } from '../../shared/joinClasses';
import { menuAttributes } from '../../shared/menuMarkers';
import styles from './OrderSuccessCard.module.css';
import {
  copyOrderTypes,
  orderSuccessView,
  plainSuccess,
  qrImageAddress,
  type CopyRequest,
  type OrderSuccessInput,
} from './orderSuccessModel';
import { successTexts as texts } from './texts';

export interface PayOutbound {
  orderNo: string;
  orderId: string;
  payMoneyYuan: number | null;
  payMoney: string;
  payType: unknown;
  needPay: boolean;
  needAudit: boolean;
  wxid: string;
}

export interface OrderSuccessCardProps extends OrderSuccessInput {
  runtime: FollowRuntime | null;
  toolbarMode?: boolean;
  createTimeStr?: string;
  tintmoorCode?: string;
  orderId?: string;
  payMoney?: string;
  wxid?: string;
  onPayOutbound?: (order: PayOutbound) => void;
  copyImage?: (address: string) => Promise<boolean>;
  // The copy of this order its host still has on its way, also when the card is shown anew.
  copying?: CopyRequest | null;
  // The host's messages; the component library's when not given.
  notify?: (kind: 'success' | 'warning', text: string) => void;
}

const tagColor = { error: 'error', success: 'success', warning: 'warning' } as const;

// Copies an image to the clipboard where the platform allows it.
async function copyImageToClipboard(address: string): Promise<boolean> {
  try {
    if (typeof ClipboardItem === 'undefined' || !navigator.clipboard?.write) return false;
    const blob = await (await fetch(address)).blob();
    await navigator.clipboard.write([new ClipboardItem({ [blob.type]: blob })]);
    return true;
  } catch {
    return false;
  }
}

function LinkButton({ children, onClick }: { children: ReactNode; onClick: () => void }) {
  return (
    <button type="button" className={styles.link} onClick={onClick}>
      {children}
    </button>
  );
}

export function OrderSuccessCard(props: OrderSuccessCardProps) {
  const { runtime, orderNo } = props;
  const [detailOpen, setDetailOpen] = useState(false);
  const [handledNote, setHandledNote] = useState('');
  // The replenish or reopen request under way: its button spins, the others wait.
  const [own, setRequesting] = useState<CopyRequest | null>(null);
  const requesting = own ?? props.copying ?? null;
  const request = (which: CopyRequest, call: () => Promise<void> | void) => {
    if (requesting) return;
    setRequesting(which);
    void Promise.resolve()
      .then(call)
      .catch(() => undefined)
      .finally(() => setRequesting(null));
  };
  const view = orderSuccessView(props, runtime);
  const plain = plainSuccess(props);
  const record = view.record;
  const amountText =
    typeof view.amountYuan === 'number' && Number.isFinite(view.amountYuan)
      ? formatYuan(view.amountYuan)
      : '';
  const delivery = record?.shipText || props.shipText || '';
  const orderTypeText = codeLabel(props.orderType, orderTypeLabels);

  const mark = (
    markType: number,
    action: MarkAction = 'add',
    bizType?: number,
    mallSn?: string,
  ) => {
    const params = buildMarkRequest({ action, orderNo, mallSn, markType, bizType });
    if (params && runtime?.mark) void runtime.mark(params).catch(() => false);
  };
  const copyOrderNo = () => void copyText(orderNo, texts.copyLabelOrder);

  const icon = view.rejected ? (
    <CloseCircleFilled className={styles.iconFail} />
  ) : view.auditStatus === 'pending' ? (
    <ClockCircleFilled className={styles.iconWait} />
  ) : (
    <CheckCircleFilled className={styles.iconDone} />
  );

  const markHandled = () => {
    runtime?.store?.markRejectedHandled(orderNo);
    if (runtime?.mark) {
      mark(markTypes.rejectionHandled, 'add', record?.kind === 'prepay_recharge' ? 3 : 1);
      setHandledNote(texts.handledPending);
    } else setHandledNote(texts.handled);
  };

  const openQr = async () => {
    const copied = await (props.copyImage ?? copyImageToClipboard)(view.qrImage);
    const notify = props.notify ?? ((kind, text) => void message[kind](text));
    if (copied) notify('success', texts.qrCopied);
    else notify('warning', texts.qrCopyUnsupported);
  };

  const payOutbound = () =>
    props.onPayOutbound?.({
      orderNo,
      orderId: props.orderId ?? '',
      payMoneyYuan: view.amountYuan,
      payMoney:
        props.payMoney ||
        (view.amountYuan === null ? '0' : String(Math.round(view.amountYuan * 100))),
      payType: props.payType ?? 1,
      needPay: props.needPay === true,
      needAudit: props.needAudit === true,
      wxid: props.wxid ?? '',
    });

  const menu = props.toolbarMode
    ? menuAttributes({ kind: 'ai-card', order: orderNo, amount: amountText || undefined })
    : {};

  return (
    <div className={styles.card} data-order-no={orderNo} {...menu}>
      <div className={styles.head}>
        {icon}
        <span className={styles.title}>
          {view.rejected ? texts.titleRejected : texts.titleDone}
        </span>
        {view.statusTag && <Tag color={tagColor[view.statusTag.tone]}>{view.statusTag.text}</Tag>}
      </div>
      {view.rejectionOpen && view.customer && (
        <div className={styles.field}>
          <span className={styles.label}>{texts.customer}</span>
          <span className={styles.value}>{view.customer}</span>
        </div>
      )}
      <div className={styles.field}>
        <span className={styles.label}>{texts.orderNo}</span>
        <span className={styles.value}>{orderNo || texts.dash}</span>
        <LinkButton onClick={copyOrderNo}>{texts.copy}</LinkButton>
        {amountText && (
          <span className={styles.amount}>
            <span className={styles.label}>{texts.payAmount}</span>
            <span className={styles.value}>{`${yuanSign}${amountText}`}</span>
          </span>
        )}
      </div>
      {orderTypeText && (
        <div className={styles.field} data-order-type>
          <span className={styles.label}>{texts.orderType}</span>
          <span className={styles.value}>{orderTypeText}</span>
        </div>
      )}
      {view.rejectionOpen && (
        <div className={joinClasses(styles.box, styles.boxDanger)}>
          <span className={styles.boxTitle}>{texts.rejectRemark}</span>
          <span>{record?.rejectReason || texts.rejectNoReason}</span>
        </div>
      )}
      {view.followPanel && view.qrImage && (
        <div className={styles.box}>
          <span className={styles.boxTitle}>{texts.checkBox}</span>
          <img className={styles.checkQr} src={view.qrImage} alt={texts.checkQrAlt} />
          <span className={styles.label}>{texts.shipInfo}</span>
          <span>{delivery || texts.dash}</span>
          <span className={styles.note}>{texts.checkQrNote}</span>
        </div>
      )}
      {(view.payMessagePending || view.payMessageSent) && (
        <div className={styles.box}>
          <span className={styles.boxTitle}>{texts.collectBox}</span>
          {view.overdue && <span className={styles.warn}>{view.overdueText}</span>}
          <div className={styles.field}>
            <span className={styles.label}>{texts.shopNameShouldBe}</span>
            <span className={styles.value}>{orderNo}</span>
            <LinkButton onClick={copyOrderNo}>{texts.copyOrderNo}</LinkButton>
          </div>
          <span className={styles.note}>
            {texts.collectHint}
            <LinkButton onClick={() => mark(markTypes.paidEarly)}>{texts.markEarlyPaid}</LinkButton>
          </span>
        </div>
      )}
      {view.followPanel && view.renameItem && (
        <div className={styles.box}>
          <span className={styles.boxTitle}>{texts.renameBox}</span>
          <span>{view.renameItem.detail || texts.renameDefault}</span>
          <div className={styles.actions}>
            <Button
              autoInsertSpace={false}
              size="small"
              onClick={() => mark(markTypes.renamed, 'add', undefined, view.renameItem?.mallSn)}
            >
              {texts.renamed}
            </Button>
            <LinkButton onClick={copyOrderNo}>{texts.copyOrderNo}</LinkButton>
          </div>
        </div>
      )}
      {view.message && (
        <div className={styles.box}>
          <span className={styles.boxTitle}>{texts.messageBox}</span>
          <span className={styles.value}>{`「${view.message}」`}</span>
          <div className={styles.actions}>
            <Button
              autoInsertSpace={false}
              size="small"
              onClick={() => void copyText(view.message, texts.copyLabelMessage)}
            >
              {texts.copyMessage}
            </Button>
            {view.qrImage && (
              <Button autoInsertSpace={false} size="small" onClick={() => void openQr()}>
                {texts.openQr}
              </Button>
            )}
          </div>
        </div>
      )}
      {view.payMessageSent && (
        <div className={styles.note}>
          <div>{texts.sentNote}</div>
          <div>{texts.sentUndoHint}</div>
        </div>
      )}
      {view.actionRow && (
        <div className={styles.actions}>
          {runtime?.onReplenish && (
            <>
              <Button
                autoInsertSpace={false}
                size="small"
                loading={requesting === 'gift'}
                disabled={requesting !== null && requesting !== 'gift'}
                onClick={() =>
                  request('gift', () =>
                    runtime.onReplenish?.({
                      orderNo,
                      orderId: props.orderId ?? '',
                      targetOrderType: copyOrderTypes.gift,
                    }),
                  )
                }
              >
                {texts.replenishGift}
              </Button>
              <Button
                autoInsertSpace={false}
                size="small"
                loading={requesting === 'self'}
                disabled={requesting !== null && requesting !== 'self'}
                onClick={() =>
                  request('self', () =>
                    runtime.onReplenish?.({
                      orderNo,
                      orderId: props.orderId ?? '',
                      targetOrderType: copyOrderTypes.self,
                    }),
                  )
                }
              >
                {texts.replenishSelf}
              </Button>
            </>
          )}
          {view.supplementItem ? (
            <Button
              autoInsertSpace={false}
              size="small"
              onClick={() => mark(markTypes.supplementPending, 'remove')}
            >
              {texts.cancelSupplement}
            </Button>
          ) : (
            <Button
              autoInsertSpace={false}
              size="small"
              onClick={() => mark(markTypes.supplementPending)}
            >
              {texts.markSupplement}
            </Button>
          )}
          <span className={styles.actionsEnd}>
            {view.payMessagePending && (
              <Button
                autoInsertSpace={false}
                size="small"
                type="primary"
                onClick={() => {
                  runtime?.store?.markPaySent(orderNo);
                  mark(markTypes.paySent);
                }}
              >
                {texts.paySent}
              </Button>
            )}
            {view.payMessageSent && (
              <Button
                autoInsertSpace={false}
                size="small"
                onClick={() => {
                  runtime?.store?.restorePayPending(orderNo);
                  mark(markTypes.paySent, 'remove');
                }}
              >
                {texts.restorePay}
              </Button>
            )}
          </span>
        </div>
      )}
      {view.rejectionOpen && (
        <div className={styles.actions}>
          <Button
            autoInsertSpace={false}
            size="small"
            type="primary"
            loading={requesting === 'resubmit'}
            onClick={() =>
              request('resubmit', () =>
                runtime?.onResubmit?.({
                  orderNo,
                  orderId: props.orderId ?? '',
                  orderType: props.orderType,
                }),
              )
            }
          >
            {texts.resubmit}
          </Button>
          <LinkButton onClick={copyOrderNo}>{texts.copyOrderNo}</LinkButton>
          <Button autoInsertSpace={false} size="small" onClick={markHandled}>
            {texts.markHandled}
          </Button>
        </div>
      )}
      {handledNote && <span className={styles.note}>{handledNote}</span>}
      {!view.followMode && <div>{plain.tip}</div>}
      {!view.followPanel && (view.customer || props.createTimeStr) && (
        <>
          <LinkButton onClick={() => setDetailOpen(!detailOpen)}>
            {detailOpen ? texts.hideDetail : texts.showDetail}
          </LinkButton>
          {detailOpen && (
            <div className={styles.box}>
              <span>{`${texts.customerName}：${view.customer || texts.dash}`}</span>
              <span>{`${texts.createTime}：${props.createTimeStr || texts.dash}`}</span>
            </div>
          )}
        </>
      )}
      {!view.followMode && plain.showQr && (
        <div className={styles.actions}>
          <figure>
            <img className={styles.qr} src={qrImageAddress(props.xcxCode)} alt={texts.mallQr} />
            <figcaption className={styles.note}>{texts.mallQr}</figcaption>
          </figure>
          {props.tintmoorCode && (
            <figure>
              <img
                className={styles.qr}
                src={qrImageAddress(props.tintmoorCode)}
                alt={texts.tintmoorQr}
              />
              <figcaption className={styles.note}>{texts.tintmoorQr}</figcaption>
            </figure>
          )}
          <span className={styles.note}>{texts.qrPayHint}</span>
        </div>
      )}
      {!view.followMode && plain.showCollectHint && (
        <div className={styles.note}>{texts.manualCollect}</div>
      )}
      {!view.followMode && plain.showPayButton && (
        <Button autoInsertSpace={false} type="primary" size="small" onClick={payOutbound}>
          {texts.goPay}
        </Button>
      )}
    </div>
  );
}
