import { CopyOutlined } from '@ant-design/icons';
import type { KeyboardEvent, MouseEvent } from 'react';
import styles from '../app/index.module.css';
import { copyText } from './copyText';
import { sharedTexts } from './texts';

export interface CopyIconProps {
  text: string;
  label?: string;
}

// The copy control after a value; it never passes its press on to the row beneath.
export function CopyIcon({ text, label }: CopyIconProps) {
  const name = `${sharedTexts.copy}${label ?? ''}`;
  const copy = () => void copyText(text, label);
  return (
    <span
      role="button"
      tabIndex={0}
      aria-label={name}
      title={name}
      className={styles.copyIcon}
      onClick={(event: MouseEvent) => {
        event.stopPropagation();
        copy();
      }}
      onKeyDown={(event: KeyboardEvent) => {
        if (event.key !== 'Enter' && event.key !== ' ') return;
        event.preventDefault();
        event.stopPropagation();
        copy();
      }}
    >
      <CopyOutlined aria-hidden />
    </span>
  );
}
