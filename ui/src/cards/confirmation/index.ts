// The rules that turn the purchase backend's confirmation payload into what the card shows.
export * from './amountFigures';
export * from './confirmCardModel';
export * from './confirmPayload';
export * from './duplicateGuard';
export * from './exchange';
export * from './lockedTotal';
export * from './missingFields';
export * from './productGroups';
export * from './quickOptions';
export * from './remarkQuotes';
export * from './showable';
export { cardTexts } from './cardTexts';
export { confirmationTexts, orderTypeLabels, payTypeLabels, quickActionPrefixes } from './texts';
