import dayjs from 'dayjs';
import { beforeAll, describe, expect, it } from 'vitest';
import { setUpDates } from './dates';

beforeAll(setUpDates);

describe('date set-up', () => {
  it('speaks simplified Chinese', () => {
    expect(dayjs.locale()).toBe('zh-cn');
    expect(dayjs('2024-05-15').format('dddd MMMM')).toBe('星期三 五月');
  });

  it('starts weeks on Sunday while ISO weeks still start on Monday', () => {
    const wednesday = dayjs('2024-05-15');
    expect(dayjs.localeData().firstDayOfWeek()).toBe(0);
    expect(wednesday.startOf('week').format('YYYY-MM-DD')).toBe('2024-05-12');
    expect(wednesday.weekday(0).format('YYYY-MM-DD')).toBe('2024-05-12');
    expect(wednesday.startOf('isoWeek').format('YYYY-MM-DD')).toBe('2024-05-13');
    expect(wednesday.isoWeek()).toBe(20);
  });

  it('parses custom formats strictly', () => {
    const parsed = dayjs('15/05/2024 08:30', 'DD/MM/YYYY HH:mm', true);
    expect(parsed.isValid()).toBe(true);
    expect(parsed.format('YYYY-MM-DD HH:mm')).toBe('2024-05-15 08:30');
    expect(dayjs('2024-05-15', 'DD/MM/YYYY HH:mm', true).isValid()).toBe(false);
  });
});
