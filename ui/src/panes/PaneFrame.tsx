import type { ReactNode } from 'react';
import styles from '../app/index.module.css';
import { joinClasses } from '../shared/joinClasses';

export interface PaneFrameProps {
  title: string;
  closing: boolean;
  ready: boolean;
  children?: ReactNode;
}

// The pane that slides over the body; it takes pointer input only once it has slid in.
export function PaneFrame({ title, closing, ready, children }: PaneFrameProps) {
  return (
    <section
      aria-label={title}
      className={joinClasses(
        styles.l1Pane,
        ready && !closing && styles.l1PaneReady,
        closing && styles.l1PaneClosing,
      )}
    >
      {children}
    </section>
  );
}
