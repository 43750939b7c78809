import styles from '../app/index.module.css';
import type { ToastMessage } from './toastStore';

export interface ToastProps {
  toast: ToastMessage | null;
}

const baseOffsetPx = 12;

// Announced politely; the live region stays mounted so that each new text is read out.
export function Toast({ toast }: ToastProps) {
  return (
    <div role="status" aria-live="polite">
      {toast && (
        <div
          key={toast.id}
          className={styles.toast}
          style={toast.raise ? { bottom: baseOffsetPx + toast.raise } : undefined}
        >
          {toast.text}
        </div>
      )}
    </div>
  );
}
