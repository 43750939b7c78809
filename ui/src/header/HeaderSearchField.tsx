import { CloseCircleFilled, SearchOutlined } from '@ant-design/icons';
import type { KeyboardEvent, Ref } from 'react';
import styles from '../app/index.module.css';
import { headerTexts as texts } from './texts';

export interface HeaderSearch {
  keyword: string;
  onKeywordChange: (keyword: string) => void;
  onSearch: () => void;
}

export interface HeaderSearchFieldProps {
  search: HeaderSearch;
  inputRef: Ref<HTMLInputElement>;
}

// The search pane's field in the header row.
export function HeaderSearchField({ search, inputRef }: HeaderSearchFieldProps) {
  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === 'Enter') {
      event.preventDefault();
      search.onSearch();
    } else if (event.key === 'Escape' && search.keyword !== '') {
      // Clearing the text is all Escape does here; the pane stays open.
      event.preventDefault();
      event.stopPropagation();
      search.onKeywordChange('');
    }
  };
  return (
    <div className={styles.l1Search}>
      <SearchOutlined className={styles.l1SearchIcon} aria-hidden />
      <input
        ref={inputRef}
        className={styles.l1SearchField}
        type="text"
        aria-label={texts.search}
        placeholder={texts.searchPlaceholder}
        value={search.keyword}
        onChange={(event) => search.onKeywordChange(event.target.value)}
        onKeyDown={onKeyDown}
      />
      {search.keyword !== '' && (
        <button
          type="button"
          className={styles.l1SearchClear}
          aria-label={texts.clear}
          title={texts.clear}
          onClick={() => search.onKeywordChange('')}
        >
          <CloseCircleFilled className={styles.l1SearchClearIcon} aria-hidden />
        </button>
      )}
    </div>
  );
}
