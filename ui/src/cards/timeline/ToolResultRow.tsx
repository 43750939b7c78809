import { CheckCircleFilled, CloseCircleFilled } from '@ant-design/icons';
import { useState } from 'react';
import { joinClasses } from '../../shared/joinClasses';
import styles from './ProcessTimeline.module.css';
import { toolLabel } from './texts';

export interface ToolResultRowProps {
  toolName: string;
  success: boolean;
  summary?: string;
  detail?: string;
}

export function ToolResultRow({ toolName, success, summary, detail }: ToolResultRowProps) {
  const [open, setOpen] = useState(false);
  const hasDetail = Boolean(detail);
  const line = (
    <>
      {success ? <CheckCircleFilled aria-hidden /> : <CloseCircleFilled aria-hidden />}
      <span className={styles.resultLabel}>{toolLabel(toolName)}</span>
      {summary && <span className={styles.resultSummary}>{summary}</span>}
    </>
  );
  return (
    <div className={joinClasses(styles.resultRow, !success && styles.resultRowFailed)}>
      {hasDetail ? (
        <button
          type="button"
          className={joinClasses(styles.resultLine, styles.resultLineToggle)}
          aria-expanded={open}
          onClick={() => setOpen(!open)}
        >
          {line}
        </button>
      ) : (
        <div className={styles.resultLine}>{line}</div>
      )}
      {hasDetail && open && <pre className={styles.resultDetail}>{detail}</pre>}
    </div>
  );
}
