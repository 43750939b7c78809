import { confirmRemark, previewOf, type ConfirmPayload } from './confirmPayload';
import { exchangeConsumeGroups, exchangeSettlement, settlementPrediction } from './exchange';
import { ExchangeSettlementPanel } from './ExchangeSettlementPanel';
import { confirmProductGroups } from './productGroups';

export interface MappingExchangePanelProps {
  payload: ConfirmPayload;
  consumeSummary: unknown;
}

// The exchange as the mapping step shows it: the step's own consume summary, the products
// without the assistant's price list.
export function MappingExchangePanel({ payload, consumeSummary }: MappingExchangePanelProps) {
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
