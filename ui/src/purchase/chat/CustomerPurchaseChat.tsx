import { message } from 'antd';
import { useEffect, useMemo, useRef, useState, useSyncExternalStore } from 'react';
import { CardHost } from '../../cards/host/CardHost';
import type { OrderSuccessCardProps, PayOutbound } from '../../cards/success/OrderSuccessCard';
import { copyOrderTypes, copyRequestOf } from '../../cards/success/orderSuccessModel';
import appStyles from '../../app/index.module.css';
import { isQuotableText, remarkConfirmPrompt } from '../../cards/confirmation';
import { ToolResultRow } from '../../cards/timeline/ToolResultRow';
import { isFields, idOf, type Fields } from '../../fields/readers';
import { setFollowRuntime, takeFollowLocate } from '../../followups/followRuntime';
import { useFollowRuntime } from '../../followups/useFollowRuntime';
import { hostFetch } from '../../host/fetch/hostFetch';
import { purchaseHeaders, type ServiceAccount } from '../protocol/headers';
import { modelTakesImages } from '../protocol/modelChoice';
import {
  orderPending,
  readsAsReadonly,
  textMessage,
  type PurchaseMessage,
} from '../session/chatState';
import { isReadonlyStatus } from '../session/records';
import type { PurchaseChatStore } from '../session/purchaseChatStore';
import type { ChatContext } from '../session/chatState';
import { makePurchaseChat, purchaseChats, saidLocalNotices, type ChatDraftLinks } from './pageChats';
import type { PregenDraft } from '../../cards/pregen/pregenDraft';
import { pregenBannerState, splitPregenDrafts } from '../../cards/pregen/pregenRules';
import { DraftBanner } from './DraftBanner';
import { useNow } from './useNow';
import { draftTexts, sessionTexts, turnTexts } from '../texts';
import type { DraftView } from '../../drafts/draftRegistry';
import { outlineOrderCard } from './locateOrder';
import { addPendingImages } from './composerRules';
import { PrepayScreenshotUploader } from './PrepayScreenshotUploader';
import { PurchaseAgentChat } from './PurchaseAgentChat';
import type { NoticeKind } from '../session/chatCore';

export interface CustomerPurchaseChatProps {
  service: ServiceAccount;
  customer: Fields | null;
  erpCustomerId: string;
  onOpenLink(url: string): void;
  onPayOutbound?(order: PayOutbound): void;
  // The shell's local draft generation for this customer, when it offers one.
  draftGenEnabled?: boolean;
  draftGenView?: DraftView | null;
  onDraftGenRequest?(customerWxId: string, options: { force: boolean }): void;
  onDraftGenForget?(
    customerWxId: string,
    draft: { sessionId: string; registryId?: string } | null,
  ): void;
  onAiBadgeChange?(customerWxId: string, on: boolean): void;
  // A pane of the page lies over the chat: the chat stays, but is not on screen.
  covered?: boolean;
  reviewVisited?: readonly string[];
  onReviewVisited?(sessionId: string): void;
  // Replaces the library's messages in tests.
  notify?(kind: NoticeKind, text: string): void;
  // Makes a customer's chat store; the page's fetch routines serve it when not given.
  createStore?(context: ChatContext, links: ChatDraftLinks): PurchaseChatStore;
}

const showMessage = (kind: NoticeKind, text: string) => void message[kind](text);

const supersededRefreshMs = 4000;

// The shell's ready local draft in the form of the backend's drafts.
function localReadyDraft(view: DraftView | null): PregenDraft | null {
  const ready = view?.readyDraft;
  if (!ready || typeof ready.sessionId !== 'string' || ready.sessionId === '') return null;
  const created = ready.createdAt;
  return {
    ...(ready as unknown as PregenDraft),
    createdAt: created instanceof Date ? created.getTime() : null,
    expiresAt: null,
  };
}

// The view of one customer's purchase chat (the panel keys it by the customer): it shows the
// customer's chat from the page's set, made when there is none, and hides it when it ends, while
// the chat's work runs on.
export function CustomerPurchaseChat(props: CustomerPurchaseChatProps) {
  const customerWxId = idOf(props.customer?.wx_id);
  const [{ chat, customer }] = useState(() => {
    const owner = {
      account: [props.service.wxId ?? '', props.service.wxUin ?? props.service.wx_uin ?? ''].join(
        '\n',
      ),
      customer: [customerWxId, props.erpCustomerId].join('\n'),
    };
    const context = {
      service: props.service,
      customer: props.customer,
      customerWxId,
      erpCustomerId: props.erpCustomerId,
    };
    // The chat outlives this view; the draft registry it forgets in is the page's.
    const forget = props.onDraftGenForget;
    const made = () =>
      makePurchaseChat({
        notify: props.notify ?? showMessage,
        context,
        forgetLocalDraft: (draft) => {
          if (customerWxId) forget?.(customerWxId, draft);
        },
        createStore: props.createStore,
      });
    return { chat: purchaseChats.attach(owner, made), customer: owner.customer };
  });
  const { store, drafts } = chat;
  // Messages of the panel itself, silent like the store's while the chat is hidden.
  const notify = store.notify;
  const state = useSyncExternalStore(store.subscribe, store.getSnapshot);
  const draftState = useSyncExternalStore(drafts.subscribe, drafts.getSnapshot);
  const now = useNow(draftState.drafts.length > 0 || state.review !== null);
  const runtime = useFollowRuntime();

  // The chat is shown while its view is mounted and no pane covers it; covered, it waits as it
  // does while another customer is shown, and the view keeps it.
  const covered = props.covered ?? false;
  useEffect(() => {
    if (covered) return undefined;
    store.show();
    drafts.setContext({
      service: props.service,
      customerWxId,
      erpCustomerId: props.erpCustomerId,
    });
    return () => {
      store.hide();
      drafts.hide();
    };
  }, [chat, covered]);
  useEffect(() => () => purchaseChats.detach(customer, chat), [chat]);
  useEffect(() => {
    const onVisibility = () => {
      if (document.visibilityState === 'visible') store.onVisible();
    };
    document.addEventListener('visibilitychange', onVisibility);
    return () => document.removeEventListener('visibilitychange', onVisibility);
  }, [store]);
  // The follow store, marks and todo refresh come from the page-wide runtime; the chat adds the
  // replenish and resubmit actions of the success cards.
  useEffect(() => {
    store.setFollowLinks({
      store: runtime.store,
      mark: runtime.mark,
      refreshTodos: runtime.refreshTodos ?? null,
    });
  }, [store, runtime.store, runtime.mark, runtime.refreshTodos]);
  useEffect(() => {
    setFollowRuntime({
      onReplenish: (order) => store.copyOrderAsReplenish(order),
      onResubmit: (order) =>
        store.copyOrderAsReplenish({ ...order, targetOrderType: copyOrderTypes.resubmit }),
    });
    return () => {
      setFollowRuntime({ onReplenish: null, onResubmit: null });
    };
  }, [store]);

  // A follow-up's locate request is taken once, by the chat of the customer it pinned.
  const outlineTimers = useRef<number[]>([]);
  useEffect(() => () => outlineTimers.current.forEach((timer) => window.clearTimeout(timer)), []);
  useEffect(() => {
    if (runtime.locate?.customerWxId !== customerWxId) return;
    const locate = takeFollowLocate(customerWxId);
    if (!locate) return;
    store.showLocate(locate, (orderNo) =>
      outlineOrderCard(document, orderNo, (run, ms) =>
        outlineTimers.current.push(window.setTimeout(run, ms)),
      ),
    );
  }, [runtime.locate, customerWxId, store]);

  const readonly = Boolean(state.sessionId) && isReadonlyStatus(state.sessionStatus);
  const ready = Boolean(state.sessionId) && !state.busy && !state.restoring;
  const takesImages = modelTakesImages(state.catalogue, state.model);
  const messages = useMemo(
    () =>
      state.awaiting && !state.streaming
        ? [
            ...state.messages,
            textMessage('awaiting-reply-placeholder', 'ai', sessionTexts.awaitingReply, true),
          ]
        : state.messages,
    [state.messages, state.awaiting, state.streaming],
  );
  const quoteOpen = ready && !readonly && !state.streaming && !orderPending(state);
  const latestUserMessage =
    [...state.messages]
      .reverse()
      .map((item) =>
        item.role === 'user' && item.content.kind === 'text' ? item.content.text : '',
      )
      .find((text) => isQuotableText(text))
      ?.trim() ?? '';
  const customerName = isFields(props.customer)
    ? idOf(props.customer.remark_name) ||
      idOf(props.customer.nickname) ||
      idOf(props.customer.nick_name)
    : '';

  const send = (raw: string) => {
    if (state.streaming || state.awaiting) return;
    const text = raw.trim();
    const images = state.pendingImages;
    if (images.length > 0 && takesImages) {
      store.setComposerText('');
      store.reportFirstReply();
      void store.sendPurchaseImages(text, images);
      return;
    }
    if (images.length > 0) {
      store.setPendingImages([]);
      notify('warning', turnTexts.noImageModel);
    }
    if (!text) return;
    store.setComposerText('');
    store.reportFirstReply();
    void store.sendPurchaseMessage(text);
  };

  const addFiles = (files: File[]) => {
    if (!takesImages) {
      notify('warning', turnTexts.noImageModel);
      return;
    }
    const batch = addPendingImages(state.pendingImages, files, {
      now: Date.now(),
      random: Math.random,
    });
    batch.warnings.forEach((text) => notify('warning', text));
    store.setPendingImages(batch.pending);
  };

  const cardFor = (item: PurchaseMessage) => {
    const content = item.content;
    switch (content.kind) {
      case 'process':
        return (
          <CardHost
            card={{
              kind: 'timeline',
              props: content.live
                ? {
                    process: content.process,
                    onRetry: store.retryStep,
                    onCopyError: (text) => void store.copyError(text),
                  }
                : { process: content.process },
            }}
          />
        );
      case 'candidate': {
        // A choice answered once its session is left, or while the chat is hidden, says nothing.
        const scope = store.sessionScope();
        return (
          <CardHost
            card={{
              kind: 'candidate',
              props: {
                payload: content.payload,
                sessionId: content.sessionId,
                cardKey: content.cardKey,
                getHeaders: () => purchaseHeaders(props.service),
                onRegister: (key, controls) => store.registerCandidate(key, controls),
                kept: {
                  state: state.candidates[content.cardKey],
                  change: (action) => store.candidateChange(content.cardKey, action),
                },
                onDraftRefresh: drafts.refresh,
                isDraftReady: readyDrafts.some((draft) => draft.sessionId === content.sessionId),
                onReview: (sessionId) => {
                  if (sessionId === state.sessionId)
                    void store.refreshPurchaseState(sessionId, false);
                },
                fetchImpl: hostFetch,
                track: store.track,
                onWarn: (text) => {
                  if (scope.open()) notify('warning', text);
                },
              },
            }}
          />
        );
      }
      case 'orderSuccess': {
        const copy = state.replenishing.find((order) => order.orderNo === content.inputs.orderNo);
        return (
          <CardHost
            card={{
              kind: 'success',
              props: {
                ...content.inputs,
                runtime,
                onPayOutbound: props.onPayOutbound,
                notify,
                copying: copy ? copyRequestOf(copy.targetOrderType) : null,
              } as OrderSuccessCardProps,
            }}
          />
        );
      }
      case 'toolResult':
        return (
          <ToolResultRow
            toolName={content.toolName}
            success={content.success}
            summary={content.summary}
          />
        );
      case 'uploader': {
        // An upload answered once its session is left says nothing, and changes nothing once
        // another session is open; a session closed by its order keeps its uploader on screen,
        // which comes to an end there, unless a later session's uploader took its place.
        const scope = store.sessionScope();
        const stillShown = () => {
          const now = store.getSnapshot();
          return (
            !now.sessionId &&
            now.messages.some(
              (message) =>
                message.content.kind === 'uploader' &&
                message.content.uploadAddress === content.uploadAddress,
            )
          );
        };
        return (
          <PrepayScreenshotUploader
            note={content.note}
            upload={(files) => store.uploadScreenshots(content.uploadAddress, files)}
            track={store.track}
            notify={(kind, text) => {
              if (scope.open()) notify(kind, text);
            }}
            kept={{
              state: state.screenshots,
              change: (update) => {
                if (scope.open() || stillShown()) store.changeScreenshots(update);
              },
            }}
          />
        );
      }
      case 'text':
        return null;
    }
  };

  const verification = state.verification?.sid === state.sessionId ? state.verification : null;
  const review = state.card && state.sessionId && (
    <CardHost
      card={{
        kind: 'confirmation',
        props: {
          payload: state.card,
          customerDisplayName: customerName || undefined,
          sessionId: state.sessionId,
          submitting: orderPending(state) || state.card.aiFixing === true,
          submitLocked: state.streaming || verification !== null || state.setupSaving,
          submitLockNote: verification?.status === 'failed' ? sessionTexts.verifyFailed : undefined,
          onSubmitLockRetry:
            verification?.status === 'failed'
              ? () => void store.verifyPurchaseState(verification.sid)
              : undefined,
          latestUserMessage,
          onSubmit: (submission) => store.submitConfirmedOrder(submission),
          onModify: () =>
            document
              .querySelector<HTMLTextAreaElement>('[data-purchase-composer] textarea')
              ?.focus(),
          onSubstepAdvance: (answer) => store.advanceSubstep(answer),
          substepAnswering: state.advancing?.sid === state.sessionId ? state.advancing : null,
          onQuickAction: (prompt) => store.queueQuickMessage(prompt),
          onOpenLink: props.onOpenLink,
          edits: {
            state: state.cardEdits?.sid === state.sessionId ? state.cardEdits.edits : {},
            change: store.changeCardEdits,
          },
        },
      }}
    />
  );

  const localView = props.draftGenEnabled ? (props.draftGenView ?? null) : null;
  // The shell may make ready a draft already dismissed here, ignored from the list meanwhile.
  const shellDraft = localReadyDraft(localView);
  const localDraft =
    shellDraft && !drafts.isDismissed(shellDraft, props.service) ? shellDraft : null;
  const split = splitPregenDrafts(draftState.drafts, now);
  const readyDrafts =
    localDraft && !split.ready.some((draft) => draft.sessionId === localDraft.sessionId)
      ? [localDraft, ...split.ready]
      : split.ready;
  const sessionDraft = readyDrafts.find((draft) => draft.sessionId === state.sessionId) ?? null;
  const banner = pregenBannerState({
    enabled: draftState.enabled || Boolean(props.draftGenEnabled),
    review: state.review,
    reviewActive: state.review !== null && state.review.sessionId === state.sessionId,
    ready: readyDrafts,
    pending: split.pending,
    manualLoading: draftState.manualLoading,
    manualNotice: draftState.manualNotice,
    draftGen: localView && { working: localView.working, notice: localView.notice },
    now,
  });
  const localNoticeShown = banner.kind === 'notice' && banner.notice === localView?.notice;
  const generate = (force: boolean) => {
    if (!customerWxId) {
      notify('warning', draftTexts.pickCustomer);
      return;
    }
    if (!props.draftGenEnabled) {
      void drafts.generate(force);
      return;
    }
    if (localView?.working) return;
    drafts.clearNotice();
    props.onDraftGenForget?.(customerWxId, null);
    props.onDraftGenRequest?.(customerWxId, { force });
  };

  // The draft under review changed its expiry in the drafts list: the review follows.
  const reviewedDraft = state.review
    ? draftState.drafts.find((draft) => draft.sessionId === state.review?.sessionId)
    : undefined;
  useEffect(() => {
    if (reviewedDraft) store.updateReviewExpiry(reviewedDraft.expiresAt);
  }, [store, reviewedDraft?.expiresAt]);

  // A ready local draft is entered by itself when no session is open, once per session, and only
  // while the chat is on screen: the page remembers it across the chat's views and lives, and
  // judges by the chat's state now, not by this render's (showing it may have just begun
  // restoring its stored session).
  useEffect(() => {
    if (!covered && localDraft && chat.takeLocalDraft(localDraft.sessionId))
      void drafts.enter(localDraft, 'drawer');
  }, [drafts, covered, localDraft?.sessionId, state.sessionId, state.busy, draftState.ignoringId]);

  // The tool's dot: a ready draft not yet reviewed.
  const reviewVisited = props.reviewVisited ?? [];
  const badgeOn = readyDrafts.some((draft) => !reviewVisited.includes(draft.sessionId));
  useEffect(() => {
    if (customerWxId) props.onAiBadgeChange?.(customerWxId, badgeOn);
  }, [customerWxId, badgeOn]);
  // Reviewing a session's ready draft counts as a visit; its state is read once, by the end of a
  // turn still streaming (the chat shown again, or its draft ready, mid-turn).
  const visited = useRef<string | null>(null);
  useEffect(() => {
    const sessionId = state.sessionId;
    if (!sessionDraft || !sessionId || visited.current === sessionId) return;
    visited.current = sessionId;
    props.onReviewVisited?.(sessionId);
    store.refreshAfterTurn(sessionId);
  }, [store, sessionDraft, state.sessionId]);

  // A superseded local generation: a ready draft ends it, else the drafts are read every 4 s
  // while the chat is on screen.
  const superseded = localView?.notice?.type === 'superseded';
  const hasReady = readyDrafts.length > 0;
  useEffect(() => {
    if (!superseded) return undefined;
    if (hasReady) {
      props.onDraftGenForget?.(customerWxId, null);
      return undefined;
    }
    if (covered) return undefined;
    drafts.refresh();
    const timer = window.setInterval(() => drafts.refresh(), supersededRefreshMs);
    return () => window.clearInterval(timer);
  }, [drafts, superseded, hasReady, customerWxId, covered]);

  // The local generation's notices show once per request, not again each time the view of its
  // customer begins.
  useEffect(() => {
    const notice = localView?.notice;
    if (!notice) return;
    const said = [customerWxId, localView?.entry?.reqId ?? '', notice.text].join('\n');
    if (saidLocalNotices.has(said)) return;
    saidLocalNotices.add(said);
    if (notice.type === 'superseded' && readyDrafts.length > 0) return;
    notify(notice.type === 'error' ? 'error' : 'info', notice.text);
  }, [localView?.notice, localView?.entry?.reqId]);
  // After the notice is said: one answering a session left meanwhile is then forgotten.
  const localReqId = localView?.entry?.reqId ?? '';
  const localWorking = Boolean(localView?.working);
  const localNoticeAlone = Boolean(localView?.notice && !localView.working && !localView.readyDraft);
  useEffect(
    () =>
      chat.followLocalGeneration({
        reqId: localReqId,
        working: localWorking,
        noticeAlone: localNoticeAlone,
      }),
    [chat, localReqId, localWorking, localNoticeAlone],
  );

  const bannerView = (
    <DraftBanner
      banner={banner}
      review={state.review}
      sessionDraft={sessionDraft}
      now={now}
      entering={draftState.entering}
      ignoringId={draftState.ignoringId}
      onBack={store.leavePurchaseSession}
      onEnter={(draft) => void drafts.enter(draft, 'bar')}
      onIgnore={(draft) => void chat.ignoreDraft(draft)}
      onRegenerate={() => generate(true)}
      onCancelCooldown={() =>
        localNoticeShown ? props.onDraftGenForget?.(customerWxId, null) : drafts.clearNotice()
      }
      onRetry={() => generate(false)}
    />
  );
  const fetchAction =
    draftState.enabled || props.draftGenEnabled
      ? {
          loading: draftState.manualLoading || Boolean(localView?.working),
          disabled: Boolean(localView?.working),
          onFetch: () => generate(false),
        }
      : null;

  return (
    <div className={appStyles.aiPanel} data-purchase-composer="">
      <PurchaseAgentChat
        state={state}
        customerKey={customerWxId || props.erpCustomerId}
        locateNotice={state.locateNotice}
        banner={bannerView}
        fetchAction={fetchAction}
        readonly={readonly || readsAsReadonly(state)}
        ready={ready}
        takesImages={takesImages}
        messages={messages}
        quotable={(item) =>
          quoteOpen &&
          item.role === 'user' &&
          item.content.kind === 'text' &&
          isQuotableText(item.content.text)
        }
        cardFor={cardFor}
        review={review}
        onStart={() => void store.startPurchaseSession()}
        onEnd={() => void store.endPurchaseSession()}
        onQuote={(text) => store.queueQuickMessage(remarkConfirmPrompt(text))}
        onOpenLink={props.onOpenLink}
        onSetupChange={store.changeSetup}
        onTextChange={store.setComposerText}
        onAddFiles={addFiles}
        onRemoveImage={(uid) =>
          store.setPendingImages(state.pendingImages.filter((image) => image.uid !== uid))
        }
        onSend={send}
        canTranscribe={store.canTranscribe}
        transcribe={store.transcribe}
        notify={notify}
      />
    </div>
  );
}
