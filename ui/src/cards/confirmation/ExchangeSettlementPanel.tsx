import { ArrowDownOutlined } from '@ant-design/icons';
import { Input, InputNumber } from 'antd';
import { formatYuan, formatYuanOrDash, yuanSign } from '../../money/yuan';
import { joinClasses } from '../../shared/joinClasses';
import { cardTexts as texts } from './cardTexts';
import { ConfirmProductRow } from './ConfirmProductRow';
import type { ConsumeGroup, ExchangeSettlement } from './exchange';
import styles from './OrderConfirmCard.module.css';
import type { ProductGroup } from './productGroups';

export interface ExchangeSettlementPanelProps {
  consume: ConsumeGroup[];
  groups: ProductGroup[];
  money: ExchangeSettlement;
  settlementYuan: number;
  remark: string;
  // Read-only inside the exchange step; editable in the purchase view.
  editable: boolean;
  onSettlementChange?: (yuan: number) => void;
  onRemarkChange?: (remark: string) => void;
}

// The panel's amounts show 0.00 rather than a dash.
const panelYuan = (yuan: number | null | undefined) => `${yuanSign}${formatYuan(yuan ?? 0)}`;

function BlockSummary({ pieces, yuan }: { pieces: number; yuan: number }) {
  return (
    <div className={styles.confirmProductBlockSummary}>
      <span className={styles.confirmProductBlockNumber}>{texts.pieces(pieces)}</span>
      <span>
        {texts.exchangeSum}{' '}
        <span className={styles.confirmProductBlockStrong}>{panelYuan(yuan)}</span>
      </span>
    </div>
  );
}

function CalcRow({ label, value, emphasis }: { label: string; value: number; emphasis?: boolean }) {
  return (
    <div className={joinClasses(styles.confirmCalcRow, emphasis && styles.confirmCalcRowEmphasis)}>
      <span className={styles.confirmCalcLabel}>{label}</span>
      <span className={styles.confirmCalcValue}>{panelYuan(value)}</span>
    </div>
  );
}

export function ExchangeSettlementPanel(props: ExchangeSettlementPanelProps) {
  const { consume, groups, money, editable } = props;
  const consumedPieces = consume.reduce(
    (total, group) => total + group.products.reduce((sum, product) => sum + product.count, 0),
    0,
  );
  const sentPieces = groups.reduce((total, group) => total + group.productCount, 0);
  return (
    <div>
      <div className={joinClasses(styles.confirmSectionTitle, styles.confirmSectionTitleFirst)}>
        {texts.exchangeChosen}
      </div>
      {consume.map((group) => (
        <section key={group.key} className={styles.confirmProductGroup}>
          <div className={styles.confirmProductGroupHead}>
            <span className={styles.confirmProductGroupName}>{group.productCategoryName}</span>
            {group.totalMoneyYuan !== null && (
              <span className={styles.confirmProductGroupTotal}>
                {texts.exchangeTotal}
                <span className={styles.confirmProductGroupTotalValue}>
                  {`${yuanSign}${formatYuan(group.totalMoneyYuan)}`}
                </span>
              </span>
            )}
          </div>
          {group.products.map((product) => (
            <div key={product.key} className={styles.confirmProductRow}>
              <div className={styles.confirmProductMain}>
                <div className={styles.confirmProductName}>{product.productName}</div>
                <div className={styles.confirmProductMeta}>
                  {[
                    ...(product.productNo ? [texts.exchangeNumber(product.productNo)] : []),
                    product.productPriceYuan === null
                      ? texts.exchangeCount(product.count)
                      : texts.exchangeUnit(
                          `${yuanSign}${formatYuan(product.productPriceYuan)}`,
                          product.count,
                        ),
                  ].join(texts.subLineJoin)}
                </div>
              </div>
              <span className={styles.confirmProductAmount}>
                {formatYuanOrDash(product.productMoneyYuan)}
              </span>
            </div>
          ))}
        </section>
      ))}
      <BlockSummary pieces={consumedPieces} yuan={money.consumedYuan} />
      <div className={styles.confirmFlowArrow} aria-hidden>
        <ArrowDownOutlined />
      </div>
      <div className={styles.confirmSectionTitle}>{texts.exchangeSent}</div>
      {texts.exchangeWarnings.map((warning) => (
        <div key={warning} className={styles.confirmWarnText}>
          {warning}
        </div>
      ))}
      {groups.map((group) => (
        <section key={group.key} className={styles.confirmProductGroup}>
          <div className={styles.confirmProductGroupHead}>
            <span className={styles.confirmProductGroupName}>{group.productCategoryName}</span>
          </div>
          {group.productList.map((row, index) => (
            <ConfirmProductRow key={`${row.key}-${index}`} row={row} category="" mismatch={false} />
          ))}
        </section>
      ))}
      <BlockSummary pieces={sentPieces} yuan={money.sentYuan} />
      <div className={styles.confirmSectionTitle}>{texts.settlementTitle}</div>
      <CalcRow label={texts.sentMoney} value={money.sentYuan} />
      <CalcRow label={texts.consumedMoney} value={money.consumedYuan} />
      <CalcRow label={texts.settlement} value={props.settlementYuan} emphasis />
      {editable && (
        <div className={styles.confirmCalcField}>
          <InputNumber
            className={styles.confirmCalcInput}
            aria-label={texts.settlement}
            min={0}
            precision={2}
            step={1}
            value={props.settlementYuan}
            onChange={(value) => props.onSettlementChange?.(typeof value === 'number' ? value : 0)}
          />
        </div>
      )}
      <div className={styles.confirmNoteText}>
        {editable ? texts.settlementNoteEditable : texts.settlementNoteReadOnly}
      </div>
      <div className={styles.confirmSectionTitle}>{texts.remarkTitle}</div>
      <Input.TextArea
        aria-label={texts.remarkTitle}
        autoSize={{ minRows: 3, maxRows: 5 }}
        placeholder={texts.remarkPlaceholder}
        value={props.remark}
        readOnly={!editable}
        onChange={(event) => props.onRemarkChange?.(event.target.value)}
      />
    </div>
  );
}
