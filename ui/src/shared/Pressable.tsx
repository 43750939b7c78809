import type { KeyboardEvent, MouseEvent, ReactNode } from 'react';
import { menuAttributes, type MenuMarkers } from './menuMarkers';

export interface PressableProps {
  as?: 'span' | 'div';
  className?: string;
  onPress?: () => void;
  disabled?: boolean;
  title?: string;
  ariaLabel?: string;
  menu?: MenuMarkers;
  children?: ReactNode;
}

const isPressKey = (key: string) => key === 'Enter' || key === ' ';

// A clickable text or card: a button to the keyboard and to assistive technology.
export function Pressable({
  as: Element = 'span',
  className,
  onPress,
  disabled = false,
  title,
  ariaLabel,
  menu,
  children,
}: PressableProps) {
  const { 'aria-haspopup': menuPopup, ...markers } = menuAttributes(menu);
  const press = () => {
    if (!disabled) onPress?.();
  };
  const onKeyDown = (event: KeyboardEvent<HTMLElement>) => {
    if (onPress === undefined || !isPressKey(event.key) || event.target !== event.currentTarget) {
      return;
    }
    event.preventDefault();
    press();
  };
  return (
    <Element
      {...markers}
      // Enter runs the action; only an element without one opens its menu with Enter.
      aria-haspopup={onPress === undefined ? menuPopup : undefined}
      role="button"
      tabIndex={disabled ? -1 : 0}
      aria-disabled={disabled || undefined}
      aria-label={ariaLabel}
      title={title}
      className={className}
      onClick={(event: MouseEvent<HTMLElement>) => {
        if (disabled) event.preventDefault();
        press();
      }}
      onKeyDown={onKeyDown}
    >
      {children}
    </Element>
  );
}
