import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import type { PregenDraft } from '../../cards/pregen/pregenDraft';
import { DraftBanner, type DraftBannerProps } from './DraftBanner';

const draft = (registryId: string, sessionId: string, summary: string): PregenDraft => ({
  registryId,
  sessionId,
  customerWxId: 'cust',
  erpCustomerId: 'E1',
  signalRule: '',
  signalSummary: summary,
  status: 'generated' as PregenDraft['status'],
  trigger: '',
  sessionTitle: '',
  candidateCard: null,
  createdAt: 1,
  expiresAt: null,
});
const A = draft('RA', 'sa', '复购信号A');
const B = draft('RB', 'sb', '新草稿B');

const props = (over: Partial<DraftBannerProps>): DraftBannerProps => ({
  banner: { kind: 'ready', draft: A, count: 1 },
  review: null,
  sessionDraft: null,
  now: 0,
  entering: false,
  ignoringId: null,
  onBack: vi.fn(),
  onEnter: vi.fn(),
  onIgnore: vi.fn(),
  onRegenerate: vi.fn(),
  onCancelCooldown: vi.fn(),
  onRetry: vi.fn(),
  ...over,
});

describe('the ignore confirmation', () => {
  it('opened over one draft does not ignore another shown in its place', async () => {
    const onIgnore = vi.fn();
    const { rerender } = render(<DraftBanner {...props({ onIgnore })} />);
    fireEvent.click(screen.getByRole('button', { name: '忽略该草稿' }));
    await screen.findByRole('button', { name: '忽 略' });
    // A newer draft listed meanwhile is shown first.
    rerender(<DraftBanner {...props({ onIgnore, banner: { kind: 'ready', draft: B, count: 2 } })} />);
    await act(async () => {});
    const ok = screen.queryByRole('button', { name: '忽 略' });
    if (ok) fireEvent.click(ok);
    expect(onIgnore).not.toHaveBeenCalledWith(B);
  });

  it('closed while its draft is entered does not open again by itself', async () => {
    const { rerender } = render(<DraftBanner {...props({})} />);
    fireEvent.click(screen.getByRole('button', { name: '忽略该草稿' }));
    await screen.findByRole('button', { name: '忽 略' });
    rerender(<DraftBanner {...props({ entering: true })} />);
    await act(async () => {});
    // A closed popover stays in the page, marked hidden.
    await waitFor(() =>
      expect(screen.getByRole('button', { name: '忽 略', hidden: true }).closest('.ant-popover-hidden')).not.toBeNull(),
    );
    rerender(
      <DraftBanner
        {...props({
          banner: { kind: 'review' } as DraftBannerProps['banner'],
          review: { sessionId: 'sa', expiresAt: null },
          sessionDraft: A,
        })}
      />,
    );
    await act(async () => {});
    await waitFor(() => {
      const ok = screen.queryByRole('button', { name: '忽 略' });
      const shown = ok && !ok.closest('.ant-popover-hidden');
      expect(shown).toBeFalsy();
    });
  });
});
