// The third line of an order card.
import type { OrderCard } from '../api/orderRows';
import { orderTexts } from './texts';

export function shippingLine(card: OrderCard): string {
  if (card.expressNo !== '') {
    return `${card.expressName || orderTexts.expressFallback} ${card.expressNo}`;
  }
  return card.shipText || card.statusText;
}
