import { pregenTexts } from './texts';

export const expiringSoonMs = 600_000;

export function pregenRemainingText(expiresAt: number | null, now: number): string {
  if (expiresAt === null) return '';
  if (now >= expiresAt) return pregenTexts.expired;
  const minutes = Math.floor((expiresAt - now) / 60_000);
  if (minutes < 1) return pregenTexts.underAMinute;
  if (minutes < 60) return pregenTexts.minutesLeft(minutes);
  return pregenTexts.hoursLeft(Math.floor(minutes / 60), minutes % 60);
}

const monthDayTime = new Intl.DateTimeFormat('zh-CN', {
  month: '2-digit',
  day: '2-digit',
  hour: '2-digit',
  minute: '2-digit',
  hourCycle: 'h23',
});

export function pregenTimeText(date: number | null): string {
  return date === null ? '' : monthDayTime.format(date);
}

export function pregenExpiringSoon(expiresAt: number | null, now: number): boolean {
  return expiresAt !== null && expiresAt > now && expiresAt - now <= expiringSoonMs;
}

export function pregenBannerTitle({
  count,
  signalSummary,
}: {
  count: number;
  signalSummary: string;
}) {
  if (count > 1) return pregenTexts.draftsToCheck(count);
  return signalSummary.trim() || pregenTexts.draftTitle;
}

export function pregenBannerMeta(input: {
  count: number;
  signalSummary: string;
  fallback: string;
}) {
  const summary = input.signalSummary.trim();
  return input.count > 1 && summary !== '' ? pregenTexts.firstDraft(summary) : input.fallback;
}
