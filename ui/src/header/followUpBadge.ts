import { headerTexts } from './texts';

// The follow-up button's count badge: none at 0, capped at "99+".
export function followUpBadgeText(count: number): string {
  if (!(count > 0)) return '';
  return count > 99 ? headerTexts.badgeOverflow : String(count);
}
