import styles from '../app/index.module.css';
import type { CustomerRecord } from '../session/customerTypes';
import { Pressable } from '../shared/Pressable';
import { resultName, resultRowKeys, resultSubLine, searchResultKey } from './searchResultRows';
import { searchTexts } from './texts';

export interface SearchResultsProps {
  results: CustomerRecord[];
  searching: boolean;
  searched: boolean;
  boundCustomer: CustomerRecord | null;
  onChoose(record: CustomerRecord): void;
}

export function SearchResults({
  results,
  searching,
  searched,
  boundCustomer,
  onChoose,
}: SearchResultsProps) {
  const boundKey = boundCustomer ? searchResultKey(boundCustomer) : null;
  const keys = resultRowKeys(results);
  const emptyText = searching
    ? searchTexts.searching
    : results.length === 0
      ? searched
        ? searchTexts.noResults
        : searchTexts.idle
      : null;
  return (
    <div className={styles.searchResults}>
      {emptyText !== null ? (
        <div className={styles.searchEmpty}>{emptyText}</div>
      ) : (
        results.map((record, index) => {
          const active = searchResultKey(record) === boundKey;
          const rowClass = active
            ? `${styles.searchResult} ${styles.searchResultActive}`
            : styles.searchResult;
          const sub = resultSubLine(record);
          return (
            <Pressable
              key={keys[index]}
              as="div"
              className={rowClass}
              onPress={() => onChoose(record)}
            >
              <div className={styles.searchResultName}>
                {resultName(record)}
                {active && <span className={styles.searchResultTag}>{searchTexts.current}</span>}
              </div>
              {sub !== '' && <div className={styles.searchResultSub}>{sub}</div>}
            </Pressable>
          );
        })
      )}
      <div className={styles.searchHint}>{searchTexts.hint}</div>
    </div>
  );
}
