import styles from '../app/index.module.css';

export interface WholeRunsProps {
  text: string;
}

// Runs that read as one unit: a date with its time ("2026-12-15 00:47") and a count with its
// unit ("3条", "57 分钟"). The line may break around them, never inside them.
const wholeRun =
  /\d{4}-\d{1,2}-\d{1,2}(?:[ T]\d{1,2}:\d{2}(?::\d{2})?)?|\d+ ?(?:条|张|单|件|笔|项|步|个|次|天|小时|分钟)/g;

export function WholeRuns({ text }: WholeRunsProps) {
  const parts: (string | { run: string; at: number })[] = [];
  let rest = 0;
  for (const match of text.matchAll(wholeRun)) {
    if (match.index > rest) parts.push(text.slice(rest, match.index));
    parts.push({ run: match[0], at: match.index });
    rest = match.index + match[0].length;
  }
  if (rest < text.length) parts.push(text.slice(rest));
  return (
    <>
      {parts.map((part) =>
        typeof part === 'string' ? (
          part
        ) : (
          <span key={part.at} className={styles.wholeRun}>
            {part.run}
          </span>
        ),
      )}
    </>
  );
}
