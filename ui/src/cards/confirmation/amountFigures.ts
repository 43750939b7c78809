import type { Fields } from '../../fields/readers';
import { readYuan } from '../../money/yuan';

export type FigureName = 'total' | 'discount' | 'postage' | 'taxation' | 'goods' | 'sf';

// Each figure's yuan name, fen names, and whether submission waits for it.
const figureTable: [FigureName, string[], string[], boolean][] = [
  ['total', ['totalMoneyYuan'], ['totalMoney', 'shouldPay', 'payMoney'], true],
  ['discount', ['discountMoneyYuan'], ['discountMoney'], true],
  ['postage', ['postageMoneyYuan'], ['postageMoney', 'postage'], true],
  ['taxation', ['taxationYuan'], ['taxation'], false],
  ['goods', ['goodsMoneyYuan'], ['goodsMoney'], true],
  ['sf', ['sfMoneyYuan'], ['sfMoney'], false],
];

export type AmountFigures = Record<FigureName, number | null> & {
  missing: FigureName[];
  blocked: boolean;
};

export function amountFigures(preview: Fields): AmountFigures {
  const figures = Object.fromEntries(
    figureTable.map(([name, yuan, fen]) => [name, readYuan(preview, yuan, fen)]),
  ) as Record<FigureName, number | null>;
  const missing = (['total', 'discount', 'postage', 'goods'] as const).filter(
    (name) => figures[name] === null,
  );
  return { ...figures, missing, blocked: missing.length > 0 };
}
