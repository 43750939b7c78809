// What each row of the search results shows and how rows are told apart.
import { customerDisplayName } from '../session/customerRecord';
import type { CustomerRecord } from '../session/customerTypes';
import { idOf as text } from '../fields/readers';
import { uniqueKeys } from '../shared/uniqueKeys';
import { searchTexts } from './texts';

// wx_id and union_id joined by "_": the rule that marks the bound customer's row.
export function searchResultKey(record: CustomerRecord): string {
  return `${text(record.wx_id)}_${text(record.union_id)}`;
}

export function resultName(record: CustomerRecord): string {
  return customerDisplayName(record) || searchTexts.unnamed;
}

export function resultSubLine(record: CustomerRecord): string {
  const alias = text(record.wx_alias);
  const unionId = text(record.union_id);
  return [
    text(record.phone),
    alias && `${searchTexts.wechatPrefix}${alias}`,
    unionId && `${searchTexts.unionPrefix}${unionId.slice(0, 8)}`,
  ]
    .filter((part) => part !== '')
    .join(searchTexts.partSeparator);
}

// React keys: ids containing "_" can collide under the joined key, and a backend may repeat a row.
export function resultRowKeys(results: CustomerRecord[]): string[] {
  return uniqueKeys(
    results.map((record) => JSON.stringify([text(record.wx_id), text(record.union_id)])),
  );
}
