// Test-only page of the browser suite: one purchase card per address (?card=<name>) through the
// card host, inside the sidebar's pane root. Callbacks land in window.cardEvents.
import 'virtual:design-tokens.css';
import '../../src/theme/global.css';
import { createRoot } from 'react-dom/client';
import { useState } from 'react';
import styles from '../../src/app/index.module.css';
import { CardHost, type HostedCard } from '../../src/cards/host/CardHost';
import type { OrderConfirmCardProps } from '../../src/cards/confirmation/OrderConfirmCard';
import { setUpDates } from '../../src/setup/dates';
import { PageProvider } from '../../src/setup/PageProvider';
import * as payloads from './galleryPayloads';

declare global {
  interface Window {
    cardEvents: { name: string; args: unknown[] }[];
  }
}

window.cardEvents = [];
const record =
  (name: string, answer?: unknown) =>
  (...args: unknown[]) => {
    window.cardEvents.push({ name, args });
    return answer;
  };

function confirmation(payload: unknown): HostedCard {
  const props: OrderConfirmCardProps = {
    payload,
    sessionId: 'chat-session',
    submitting: false,
    onSubmit: record('submit'),
    onModify: record('modify'),
    onSubstepAdvance: (answer) => {
      window.cardEvents.push({ name: 'substep', args: [answer] });
      return new Promise(() => {});
    },
    onQuickAction: record('quick'),
    onOpenLink: record('openLink'),
  };
  return { kind: 'confirmation', props };
}

const cards: Record<string, () => HostedCard> = {
  activity: () => confirmation(payloads.activityOrder),
  exchange: () => confirmation(payloads.exchangeOrder),
  guard: () => confirmation(payloads.guardedOrder),
  address: () => confirmation(payloads.addresslessOrder),
  steps: () => confirmation(payloads.sfStep),
  final: () => confirmation(payloads.finalStep),
  recharge: () => confirmation(payloads.rechargeOrder),
  success: () => ({
    kind: 'success',
    props: {
      runtime: payloads.successRuntime(),
      orderNo: 'DG202612130021',
      payMoneyYuan: 399,
      customerName: '林小宇',
      orderType: 700,
      payType: 5,
      needAudit: true,
      toolbarMode: true,
      copyImage: async () => false,
    },
  }),
  candidate: () => ({
    kind: 'candidate',
    props: {
      payload: payloads.candidatePayload,
      sessionId: 'ps-1006',
      fetchImpl: async () => new Response('{}', { status: 200 }),
      onSelect: record('select'),
      onDraftRefresh: record('draftRefresh'),
    },
  }),
  running: () => ({ kind: 'timeline', props: { process: payloads.runningProcess } }),
  failed: () => ({
    kind: 'timeline',
    props: { process: payloads.failedProcess, onRetry: record('retry') },
  }),
};

// ?pane=<px> holds the card in a column of that height, as the chat's review pane does.
function Gallery({ name, pane }: { name: string; pane: number }) {
  const [card] = useState(() => cards[name]?.());
  const hosted = card ? <CardHost card={card} /> : `no card ${name}`;
  return (
    <div className={`db-toolbar ${styles.root}`} data-gallery-card={name}>
      <div style={{ padding: 12 }}>
        {pane > 0 ? (
          <div
            data-gallery-pane=""
            style={{ display: 'flex', flexDirection: 'column', height: pane, overflow: 'hidden' }}
          >
            {hosted}
          </div>
        ) : (
          hosted
        )}
      </div>
    </div>
  );
}

setUpDates();
const query = new URLSearchParams(window.location.search);
createRoot(document.getElementById('root')!).render(
  <PageProvider>
    <Gallery name={query.get('card') ?? ''} pane={Number(query.get('pane')) || 0} />
  </PageProvider>,
);
