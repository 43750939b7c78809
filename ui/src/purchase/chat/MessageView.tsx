import { Avatar } from 'antd';
import { UserOutlined } from '@ant-design/icons';
import { Bubble } from '@ant-design/x';
import type { ReactNode } from 'react';
import { MarkdownText } from '../../shared/MarkdownText';
import type { PurchaseMessage } from '../session/chatState';
import { chatTexts } from '../texts';
import styles from './PurchaseAgentChat.module.css';

export interface MessageViewProps {
  message: PurchaseMessage;
  // The quote action under a user text, when the chat allows it now and the text is quotable.
  quotable: boolean;
  onQuote(text: string): void;
  onOpenLink(url: string): void;
  // The card or timeline of a message that is not text.
  card: ReactNode;
}

const aiAvatar = <Avatar size="small">AI</Avatar>;
const userAvatar = <Avatar size="small" icon={<UserOutlined />} />;

// One entry of the chat; every bubble carries the context menu's marks.
export function MessageView({ message, quotable, onQuote, onOpenLink, card }: MessageViewProps) {
  const marks = {
    'data-menu': 'ai-bubble',
    ...(message.streaming ? { 'data-menu-streaming': '1' } : {}),
  };
  const text = message.content.kind === 'text' ? message.content.text : '';
  // A text without words (a reply that ended with a card alone, a stored row that holds none)
  // has nothing to show; a reply still coming shows it is coming.
  if (message.content.kind === 'text' && text.trim() === '' && !message.streaming) return null;
  if (message.role === 'system') {
    return (
      <div {...marks} className={styles.systemBubble}>
        {text}
      </div>
    );
  }
  if (message.content.kind !== 'text') {
    return (
      <div {...marks} className={styles.cardScrollWrap}>
        {card}
      </div>
    );
  }
  if (message.role === 'user') {
    return (
      <div {...marks}>
        <Bubble
          placement="end"
          avatar={userAvatar}
          shape="corner"
          content={text}
          contentRender={() => (
            <div className={styles.userBubbleContent}>
              <span>{text}</span>
              {quotable && (
                <div className={styles.userBubbleActions}>
                  <button
                    type="button"
                    className={styles.userBubbleQuoteBtn}
                    onClick={() => onQuote(text)}
                  >
                    {chatTexts.quote}
                  </button>
                </div>
              )}
            </div>
          )}
        />
      </div>
    );
  }
  return (
    <div {...marks}>
      <Bubble
        placement="start"
        avatar={aiAvatar}
        variant="borderless"
        loading={Boolean(message.streaming) && text.trim() === ''}
        content={text}
        contentRender={() => <MarkdownText text={text} onOpenLink={onOpenLink} />}
      />
    </div>
  );
}
