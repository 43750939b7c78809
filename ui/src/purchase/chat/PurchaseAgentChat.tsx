import { AimOutlined, PictureOutlined } from '@ant-design/icons';
import { useEffect, useRef, useState, type DragEvent, type ReactNode } from 'react';
import { joinClasses } from '../../shared/joinClasses';
import { useKeepInView } from '../../shared/keepInView';
import { orderPending, type ChatState, type PurchaseMessage } from '../session/chatState';
import type { PurchaseSetup } from '../setup/setupModel';
import { chatTexts, turnTexts } from '../texts';
import { ChatHeader } from './ChatHeader';
import { Composer } from './Composer';
import { MessageView } from './MessageView';
import { PurchaseSetupCard } from './PurchaseSetupCard';
import { ReadonlyNotice } from './ReadonlyNotice';
import { useReviewFloor } from './reviewFloor';
import { StartScreen } from './StartScreen';
import { createVoiceInput } from './voiceInput';
import { rememberSetupExpanded, setupExpandedOf } from './setupExpanded';
import styles from './PurchaseAgentChat.module.css';

export interface PurchaseAgentChatProps {
  state: ChatState;
  // The customer wxid, else the ERP customer id: the setup card's open state is kept under it.
  customerKey: string;
  // The notice of a follow-up that located an order, while it shows.
  locateNotice: string | null;
  // The pre-generated drafts' banner, and the manual generation when drafts are offered.
  banner: ReactNode;
  fetchAction: { loading: boolean; disabled: boolean; onFetch(): void } | null;
  readonly: boolean;
  ready: boolean;
  takesImages: boolean;
  // Derived from the state by the root: the placeholder bubble while a reply is awaited.
  messages: PurchaseMessage[];
  quotable(message: PurchaseMessage): boolean;
  cardFor(message: PurchaseMessage): ReactNode;
  review: ReactNode;
  onStart(): void;
  onEnd(): void;
  onQuote(text: string): void;
  onOpenLink(url: string): void;
  onSetupChange(change: Partial<PurchaseSetup>): void;
  onTextChange(text: string): void;
  onAddFiles(files: File[]): void;
  onRemoveImage(uid: string): void;
  onSend(text: string): void;
  canTranscribe(): boolean;
  transcribe(audio: Blob, type: string): Promise<string>;
  notify(kind: 'success' | 'error' | 'warning' | 'info', text: string): void;
}

const hasFiles = (event: DragEvent) =>
  Array.from(event.dataTransfer?.types ?? []).includes('Files');

export function PurchaseAgentChat(props: PurchaseAgentChatProps) {
  const { state } = props;
  const [setupOpen, setSetupOpenState] = useState(() => setupExpandedOf(props.customerKey));
  const setSetupOpen = (open: boolean) => {
    rememberSetupExpanded(props.customerKey, open);
    setSetupOpenState(open);
  };
  const [recording, setRecording] = useState(false);
  const [dragDepth, setDragDepth] = useState(0);
  const listEnd = useRef<HTMLDivElement>(null);
  const listRef = useKeepInView(() => listEnd.current);
  // While an order is under review the chat above it scrolls as one, following its end too.
  const chatRef = useKeepInView(() => listEnd.current);
  const reviewPaneRef = useReviewFloor();
  const latest = useRef(props);
  latest.current = props;
  const [voice] = useState(() =>
    createVoiceInput({
      mediaDevices: typeof navigator !== 'undefined' ? navigator.mediaDevices : null,
      Recorder: typeof MediaRecorder !== 'undefined' ? MediaRecorder : null,
      transcribe: (audio, type) => latest.current.transcribe(audio, type),
      notify: (kind, text) => latest.current.notify(kind, text),
      onRecording: setRecording,
      onTranscript: (text) => latest.current.onTextChange(spokenBase.current + text),
    }),
  );
  const spokenBase = useRef('');
  // Leaving the chat, or another customer shown in it, drops a running recording unsent: its
  // words were meant for the customer it started with.
  useEffect(() => () => voice.abort(), [voice, props.customerKey]);
  // A new customer, a session closed or replaced, or a confirmation card closes the setup card;
  // a session restored after the chat is shown again keeps it as it was.
  const shown = useRef({ customerKey: props.customerKey, sessionId: state.sessionId });
  useEffect(() => {
    const before = shown.current;
    shown.current = { customerKey: props.customerKey, sessionId: state.sessionId };
    const sessionLeft = before.sessionId !== null && before.sessionId !== state.sessionId;
    if (before.customerKey !== props.customerKey || sessionLeft) setSetupOpen(false);
  }, [props.customerKey, state.sessionId]);
  useEffect(() => {
    if (state.card) setSetupOpen(false);
  }, [state.card]);
  useEffect(() => {
    listEnd.current?.scrollIntoView?.({ block: 'end' });
  }, [props.messages.length]);

  const notice = props.locateNotice && (
    <div className={styles.followNotice}>
      <AimOutlined className={styles.followNoticeIcon} />
      {props.locateNotice}
    </div>
  );
  const messageList = (
    <div ref={listRef} className={styles.messageArea}>
      {props.messages.map((message) => (
        <MessageView
          key={message.key}
          message={message}
          quotable={props.quotable(message)}
          onQuote={props.onQuote}
          onOpenLink={props.onOpenLink}
          card={props.cardFor(message)}
        />
      ))}
      <div ref={listEnd} />
    </div>
  );

  // A session closed by its submission leaves its result cards whole in the list, with only the
  // start actions under them until the operator moves on.
  if (!state.sessionId) {
    const results = props.messages.length > 0;
    return (
      <div className={styles.chatShell}>
        {notice}
        {props.banner}
        {results && messageList}
        <StartScreen
          compact={results}
          busy={state.busy}
          loadError={state.loadError}
          onStart={props.onStart}
          fetchAction={props.fetchAction}
        />
      </div>
    );
  }

  const reviewing = Boolean(state.card) && !props.readonly;
  const waiting = state.streaming || state.awaiting;
  const inputDisabled = !props.ready || waiting || orderPending(state);
  const placeholder = recording
    ? chatTexts.placeholderRecording
    : waiting
      ? chatTexts.placeholderBusy
      : props.ready
        ? chatTexts.placeholderReady
        : chatTexts.placeholderStarting;
  const dragHandlers = {
    onDragEnter: (event: DragEvent) => {
      if (hasFiles(event)) setDragDepth((depth) => depth + 1);
    },
    onDragLeave: (event: DragEvent) => {
      if (hasFiles(event)) setDragDepth((depth) => Math.max(0, depth - 1));
    },
    onDragOver: (event: DragEvent) => {
      if (!hasFiles(event)) return;
      event.preventDefault();
      event.dataTransfer.dropEffect = props.takesImages ? 'copy' : 'none';
    },
    onDrop: (event: DragEvent) => {
      if (!hasFiles(event)) return;
      event.preventDefault();
      setDragDepth(0);
      props.onAddFiles(Array.from(event.dataTransfer.files));
    },
  };

  return (
    <div className={styles.chatShell} {...dragHandlers}>
      {dragDepth > 0 && (
        <div className={styles.dropOverlay}>
          <PictureOutlined className={styles.dropOverlayIcon} />
          <span className={styles.dropOverlayText}>
            {props.takesImages ? chatTexts.dropHere : turnTexts.noImageModel}
          </span>
        </div>
      )}
      {/* With an order under review the notice, the banner and the header scroll away with the
          messages, so a short sidebar gives the card its room. */}
      <div
        ref={chatRef}
        className={joinClasses(styles.chatScroll, reviewing && styles.chatScrollReview)}
      >
        {notice}
        {props.banner}
        <ChatHeader
          readonly={props.readonly}
          busy={waiting}
          ending={state.ending}
          onEnd={props.onEnd}
          fetchAction={props.fetchAction}
        />
        {!state.card && (state.setup || state.setupLoading) && (
          <PurchaseSetupCard
            setup={state.setup}
            loading={state.setupLoading}
            saving={state.setupSaving}
            saveFailed={state.setupSaveFailed}
            onChange={props.onSetupChange}
            expanded={setupOpen}
            onToggle={() => setSetupOpen(!setupOpen)}
          />
        )}
        {messageList}
      </div>
      {reviewing && (
        <div ref={reviewPaneRef} className={styles.chatReviewPane} data-chat-review-pane="1">
          {props.review}
        </div>
      )}
      {props.readonly ? (
        <ReadonlyNotice busy={state.busy} loadError={state.loadError} onStart={props.onStart} />
      ) : (
        <Composer
          text={state.composerText}
          onTextChange={props.onTextChange}
          pendingImages={state.pendingImages}
          onRemoveImage={props.onRemoveImage}
          onAddFiles={props.onAddFiles}
          takesImages={props.takesImages}
          uploadDisabled={!props.takesImages || inputDisabled || state.pendingImages.length >= 3}
          inputDisabled={inputDisabled}
          loading={waiting}
          placeholder={placeholder}
          commandsAllowed={props.ready && !waiting && !orderPending(state)}
          // Under review a short sidebar's room goes to the card's product lines.
          maxRows={reviewing ? 3 : 6}
          onSend={props.onSend}
          recording={recording}
          onRecordingChange={(on) => {
            if (on) {
              spokenBase.current = state.composerText;
              void voice.start(props.ready && props.canTranscribe());
            } else {
              voice.finish();
            }
          }}
        />
      )}
    </div>
  );
}
