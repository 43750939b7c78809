// The operator's edits of the exchange card's amount and remark. An edit holds while the backend
// still sends the value it was made over; a new value from the backend replaces it.
export interface Edited<T> {
  source: T;
  value: T;
}

export interface CardEdits {
  settlementYuan?: Edited<number>;
  remark?: Edited<string>;
}

export const editedValue = <T>(edit: Edited<T> | undefined, source: T): T =>
  edit && Object.is(edit.source, source) ? edit.value : source;
