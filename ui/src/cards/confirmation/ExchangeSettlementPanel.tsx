import { ArrowDownOutlined } from '@ant-design/icons';
import { Input, InputNumber } from 'antd';
import { formatYuan, formatYuanOrDash, yuanSign } from '../../money/yuan';
import { joinClasses } from '../../shared/joinClasses';
import { uniqueKeys } from '../../shared/uniqueKeys';
import { cardTexts as texts } from './cardTexts';
import { ConfirmProductRow } from './ConfirmProductRow';
import { ExchangeBlockSummary } from './ExchangeBlockSummary';
import type { ConsumeGroup, ExchangeSettlement } from './exchange';
import styles from './OrderConfirmCard.module.css';
import type { ProductGroup } from './productGroups';
import { SettlementRow } from './SettlementRow';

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

export function ExchangeSettlementPanel(props: ExchangeSettlementPanelProps) {
  const { consume, groups, money, editable } = props;
  const consumedPieces = consume.reduce(
    (total, group) => total + group.products.reduce((sum, product) => sum + product.count, 0),
    0,
  );
  const sentPieces = groups.reduce((total, group) => total + group.productCount, 0);
  // Two temporary orders, or two categories, may come under one id.
  const consumeKeys = uniqueKeys(consume.map((group) => group.key));
  const groupKeys = uniqueKeys(groups.map((group) => group.key));
  return (
    <div>
      <div className={joinClasses(styles.confirmSectionTitle, styles.confirmSectionTitleFirst)}>
        {texts.exchangeChosen}
      </div>
      {consume.map((group, groupIndex) => (
        <section key={consumeKeys[groupIndex]} className={styles.confirmProductGroup}>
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
          {group.products.map((product, index) => (
            <div key={`${product.key}-${index}`} className={styles.confirmProductRow}>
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
      <ExchangeBlockSummary pieces={consumedPieces} yuan={money.consumedYuan} />
      <div className={styles.confirmFlowArrow} aria-hidden>
        <ArrowDownOutlined />
      </div>
      <div className={styles.confirmSectionTitle}>{texts.exchangeSent}</div>
      {texts.exchangeWarnings.map((warning) => (
        <div key={warning} className={styles.confirmWarnText}>
          {warning}
        </div>
      ))}
      {groups.map((group, groupIndex) => (
        <section key={groupKeys[groupIndex]} className={styles.confirmProductGroup}>
          <div className={styles.confirmProductGroupHead}>
            <span className={styles.confirmProductGroupName}>{group.productCategoryName}</span>
          </div>
          {group.productList.map((row, index) => (
            <ConfirmProductRow key={`${row.key}-${index}`} row={row} category="" mismatch={false} />
          ))}
        </section>
      ))}
      <ExchangeBlockSummary pieces={sentPieces} yuan={money.sentYuan} />
      <div className={styles.confirmSectionTitle}>{texts.settlementTitle}</div>
      <SettlementRow label={texts.sentMoney} value={money.sentYuan} />
      <SettlementRow label={texts.consumedMoney} value={money.consumedYuan} />
      <SettlementRow label={texts.settlement} value={props.settlementYuan} emphasis />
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
