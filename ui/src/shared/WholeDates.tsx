import styles from '../app/index.module.css';

export interface WholeDatesProps {
  text: string;
}

// A date with its time ("2026-12-15 00:47") reads as one unit: the line may break around it,
// never inside it.
const dateTime = /\d{4}-\d{1,2}-\d{1,2}(?:[ T]\d{1,2}:\d{2}(?::\d{2})?)?/g;

export function WholeDates({ text }: WholeDatesProps) {
  const parts: (string | { date: string; at: number })[] = [];
  let rest = 0;
  for (const match of text.matchAll(dateTime)) {
    if (match.index > rest) parts.push(text.slice(rest, match.index));
    parts.push({ date: match[0], at: match.index });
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
            {part.date}
          </span>
        ),
      )}
    </>
  );
}
