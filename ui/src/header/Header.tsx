import {
  ArrowLeftOutlined,
  LeftOutlined,
  MoreOutlined,
  RightOutlined,
  SearchOutlined,
  UnorderedListOutlined,
} from '@ant-design/icons';
import { Tooltip } from '../shared/Tooltip';
import { useEffect, useRef } from 'react';
import styles from '../app/index.module.css';
import { joinClasses } from '../shared/joinClasses';
import { followUpBadgeText } from './followUpBadge';
import { HeaderIconButton } from './HeaderIconButton';
import type { HeaderStatus } from '../session/headerStatus';
import { type HeaderSearch, HeaderSearchField } from './HeaderSearchField';
import { headerTexts as texts } from './texts';

// The header shows the session's header model as it stands.
export type HeaderStatusView = HeaderStatus;

export interface HeaderPane {
  key: string;
  title: string;
}

export interface HeaderProps {
  status: HeaderStatusView;
  // Nothing of the top block below it (logged out; no tool switch): it draws its own bottom edge.
  // The root's top block (class topblk) holds the header and the tool switch.
  standalone: boolean;
  pane: HeaderPane | null;
  search: HeaderSearch;
  collapseSupported: boolean;
  side: 'left' | 'right';
  onOpenSearch: () => void;
  // Given only while logged in.
  onOpenFollowUps?: () => void;
  followUpCount?: number;
  onMore: () => void;
  onLogin: () => void;
  onCollapse: () => void;
  onBack: () => void;
}

const iconClass = styles.iconButtonIcon;

export function Header({
  status,
  standalone,
  pane,
  search,
  collapseSupported,
  side,
  onOpenSearch,
  onOpenFollowUps,
  followUpCount = 0,
  onMore,
  onLogin,
  onCollapse,
  onBack,
}: HeaderProps) {
  const backRef = useRef<HTMLButtonElement>(null);
  const searchRef = useRef<HTMLInputElement>(null);
  const paneKey = pane?.key ?? '';

  useEffect(() => {
    if (paneKey === '') return;
    if (paneKey !== 'search') {
      backRef.current?.focus();
      return;
    }
    // The kept keyword is offered for replacing: typing starts a new search.
    searchRef.current?.focus();
    searchRef.current?.select();
  }, [paneKey]);

  const line = pane ? status.subTextL1 : status.subText;
  const linePinned = !pane && status.subPinnedText !== '';
  const dotTip = pane ? status.subTextL1 : status.subPinnedText || status.subText;

  return (
    <header className={standalone ? styles.topblkEdge : undefined}>
      <div className={styles.headerMain}>
        {pane && (
          <HeaderIconButton
            name={texts.back}
            tip={texts.backTip}
            keys={texts.backKeys}
            onPress={onBack}
            buttonRef={backRef}
          >
            <ArrowLeftOutlined className={iconClass} aria-hidden />
          </HeaderIconButton>
        )}
        {pane?.key === 'search' ? (
          <HeaderSearchField search={search} inputRef={searchRef} />
        ) : (
          <span className={styles.headerName} title={pane ? pane.title : status.mainText}>
            {pane ? pane.title : status.mainText}
          </span>
        )}
        {!pane && status.level !== '' && <span className={styles.headerLevel}>{status.level}</span>}
        {!pane && status.showPin && <span className={styles.headerPin}>{texts.pinned}</span>}
        {/* The search field takes the free width itself. */}
        {pane?.key !== 'search' && <span className={styles.headerSpacer} />}
        {!pane && status.canSearch && (
          <HeaderIconButton
            name={texts.search}
            tip={texts.searchTip}
            keys={texts.searchKeys}
            onPress={onOpenSearch}
          >
            <SearchOutlined className={iconClass} aria-hidden />
          </HeaderIconButton>
        )}
        {!pane && onOpenFollowUps && (
          <HeaderIconButton
            name={texts.followUps}
            onPress={onOpenFollowUps}
            badge={followUpBadgeText(followUpCount)}
          >
            <UnorderedListOutlined className={iconClass} aria-hidden />
          </HeaderIconButton>
        )}
        {status.canMore && pane?.key !== 'search' && (
          <HeaderIconButton name={texts.more} onPress={onMore}>
            <MoreOutlined className={iconClass} aria-hidden />
          </HeaderIconButton>
        )}
        {!pane && status.showLogin && (
          <button type="button" className={styles.loginButton} onClick={onLogin}>
            {texts.login}
          </button>
        )}
        {collapseSupported && (
          <HeaderIconButton name={texts.collapse} onPress={onCollapse}>
            {side === 'left' ? (
              <RightOutlined className={iconClass} aria-hidden />
            ) : (
              <LeftOutlined className={iconClass} aria-hidden />
            )}
          </HeaderIconButton>
        )}
      </div>
      <div className={styles.headerSub}>
        <Tooltip title={dotTip}>
          <span
            className={joinClasses(styles.headerDot, !status.dotOn && styles.headerDotOff)}
            aria-hidden
          />
        </Tooltip>
        <span
          className={joinClasses(styles.headerSubText, linePinned && styles.headerSubTextPinned)}
        >
          {line}
        </span>
        {linePinned && <span className={styles.headerSubPinned}>{status.subPinnedText}</span>}
      </div>
    </header>
  );
}
