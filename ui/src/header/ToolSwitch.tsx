import type { KeyboardEvent } from 'react';
import { useRef } from 'react';
import styles from '../app/index.module.css';
import { joinClasses } from '../shared/joinClasses';
import { headerTexts as texts } from './texts';
import { nextEnabledIndex } from './toolFocus';

export interface ToolTab<Key extends string = string> {
  key: Key;
  label: string;
  accessibleName: string;
  // The tool asks for a dot.
  badge?: boolean;
}

export interface ToolSwitchProps<Key extends string = string> {
  tools: readonly ToolTab<Key>[];
  selected: Key;
  disabled: readonly Key[];
  onChange: (key: Key) => void;
}

export function ToolSwitch<Key extends string>({
  tools,
  selected,
  disabled,
  onChange,
}: ToolSwitchProps<Key>) {
  const tabs = useRef<(HTMLButtonElement | null)[]>([]);
  const selectedIndex = Math.max(
    0,
    tools.findIndex((tool) => tool.key === selected),
  );
  const enabled = tools.map((tool) => !disabled.includes(tool.key));

  const onKeyDown = (event: KeyboardEvent) => {
    if (event.key !== 'ArrowLeft' && event.key !== 'ArrowRight') return;
    const active = document.activeElement;
    const focused = tabs.current.findIndex((tab) => tab !== null && tab === active);
    const next = nextEnabledIndex(
      enabled,
      focused >= 0 ? focused : selectedIndex,
      event.key === 'ArrowRight' ? 1 : -1,
    );
    if (next === null) return;
    event.preventDefault();
    tabs.current[next]?.focus();
  };

  return (
    <div className={styles.segWrap}>
      <div
        className={styles.seg}
        role="tablist"
        aria-label={texts.toolSwitch}
        onKeyDown={onKeyDown}
      >
        <span
          className={styles.segThumb}
          style={{ transform: `translateX(${selectedIndex * 100}%)` }}
          aria-hidden
        />
        {tools.map((tool, index) => {
          const isSelected = tool.key === selected;
          const isDisabled = !enabled[index];
          const className = joinClasses(
            styles.segItem,
            isSelected && styles.segItemOn,
            isDisabled && styles.segItemDisabled,
          );
          return (
            <button
              key={tool.key}
              ref={(element) => {
                tabs.current[index] = element;
              }}
              type="button"
              role="tab"
              className={className}
              aria-label={tool.accessibleName}
              aria-selected={isSelected}
              aria-disabled={isDisabled || undefined}
              aria-keyshortcuts={`Control+${index + 1}`}
              tabIndex={isSelected ? 0 : -1}
              onClick={() => {
                if (!isDisabled) onChange(tool.key);
              }}
            >
              {tool.label}
              {tool.badge && <span className={styles.segBadge} aria-hidden />}
            </button>
          );
        })}
      </div>
    </div>
  );
}
