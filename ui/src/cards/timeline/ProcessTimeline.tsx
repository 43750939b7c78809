import { DownOutlined, RightOutlined } from '@ant-design/icons';
import { Button, Progress } from 'antd';
import { useEffect, useState } from 'react';
import { joinClasses } from '../../shared/joinClasses';
import styles from './ProcessTimeline.module.css';
import type { ProcessState, StepStatus } from './processState';
import { processSummary, type SummaryTone } from './processSummary';
import { timelineTexts } from './texts';

export interface ProcessTimelineProps {
  process: ProcessState | null | undefined;
  onRetry?: () => void;
  onCopyError?: (text: string) => void;
  now?: () => number;
}

const toneDot: Record<SummaryTone, string> = {
  success: styles.dot,
  brand: joinClasses(styles.dot, styles.dotBrand),
  error: joinClasses(styles.dot, styles.dotError),
};

const stepDot: Record<StepStatus, string> = {
  done: styles.dot,
  active: joinClasses(styles.dot, styles.dotBrand),
  error: joinClasses(styles.dot, styles.dotError),
  pending: joinClasses(styles.dot, styles.dotNeutral),
};

const redrawMs = 1_000;

export function ProcessTimeline({
  process,
  onRetry,
  onCopyError,
  now = Date.now,
}: ProcessTimelineProps) {
  const [chosenOpen, setChosenOpen] = useState<boolean | null>(null);
  const [, setTick] = useState(0);
  const running = Boolean(process?.active && !process.done);

  useEffect(() => {
    if (!running) return undefined;
    const timer = setInterval(() => setTick((tick) => tick + 1), redrawMs);
    return () => clearInterval(timer);
  }, [running]);

  if (!process) return null;
  const summary = processSummary(process, { now: now() });
  const open = chosenOpen ?? (running || process.failed);
  const runningIndex = process.steps.findIndex((step) => step.status === 'active');

  return (
    <div className={joinClasses(styles.block, process.failed && styles.blockFailed)}>
      <button
        type="button"
        className={styles.head}
        aria-expanded={open}
        onClick={() => setChosenOpen(!open)}
      >
        <span className={toneDot[summary.tone]} aria-hidden />
        <span className={styles.headText}>{summary.text}</span>
        {summary.elapsedText && <span className={styles.elapsed}>{summary.elapsedText}</span>}
        <span className={styles.chevron} aria-hidden>
          {open ? <DownOutlined /> : <RightOutlined />}
        </span>
      </button>
      {summary.progress !== undefined && (
        <div className={styles.progress}>
          <Progress percent={summary.progress} showInfo={false} size="small" />
        </div>
      )}
      {open && (
        <ol className={styles.steps}>
          {summary.stepLines.map((line, index) => (
            <li
              key={`${line.toolName}-${index}`}
              className={styles.step}
              data-step-status={line.status}
            >
              <span className={stepDot[line.status]} aria-hidden />
              <div className={styles.stepBody}>
                <span className={styles.stepLabel}>{line.label}</span>
                {line.text && <span className={styles.stepText}>{line.text}</span>}
                {summary.running && index === runningIndex && process.thinking && (
                  <div className={styles.thinking}>{process.thinking}</div>
                )}
                {process.failed && line.status === 'error' && process.errorDetail && (
                  <pre className={styles.errorDetail}>{process.errorDetail}</pre>
                )}
              </div>
            </li>
          ))}
        </ol>
      )}
      {process.failed && (
        <div className={styles.failedActions}>
          <Button
            autoInsertSpace={false}
            size="small"
            onClick={() => onCopyError?.(process.errorDetail || process.errorTitle || summary.text)}
          >
            {timelineTexts.copyError}
          </Button>
          {typeof onRetry === 'function' && (
            <Button autoInsertSpace={false} size="small" type="primary" onClick={onRetry}>
              {timelineTexts.retry}
            </Button>
          )}
        </div>
      )}
    </div>
  );
}
