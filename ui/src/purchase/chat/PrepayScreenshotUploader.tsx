import { Button, Tag } from 'antd';
import { useRef, useState } from 'react';
import { freshScreenshotUpload, type ScreenshotUpload } from '../session/chatState';
import { submitTexts, chatTexts } from '../texts';
import { imageAccept, imageSizeLimit, imageTypes } from './composerRules';
import styles from './PurchaseAgentChat.module.css';

export interface PrepayScreenshotUploaderProps {
  note: string;
  // Sends the pictures; answers how many were taken, or throws the text to show.
  upload(files: File[]): Promise<number>;
  notify(kind: 'success' | 'error' | 'warning', text: string): void;
  // The pictures and upload kept by the chat, which outlives the uploader; its own otherwise.
  kept?: {
    state: ScreenshotUpload;
    change(update: (state: ScreenshotUpload) => ScreenshotUpload): void;
  };
  // Counts an upload, until its outcome is applied, as the host's work still out.
  track?: (work: Promise<void>) => unknown;
}

const heldLimit = 5;

export function PrepayScreenshotUploader(props: PrepayScreenshotUploaderProps) {
  const { note, upload, notify } = props;
  const [own, setOwn] = useState(freshScreenshotUpload);
  const { files, sending, done } = props.kept?.state ?? own;
  const change = props.kept?.change ?? setOwn;
  const setFiles = (update: (held: ScreenshotUpload['files']) => ScreenshotUpload['files']) =>
    change((state) => ({ ...state, files: update(state.files) }));
  const picker = useRef<HTMLInputElement>(null);
  const track = props.track ?? ((work: Promise<void>) => work);

  const pick = (picked: File[]) => {
    const accepted = picked.filter((file) => {
      if (!imageTypes.includes(file.type)) {
        notify('error', chatTexts.uploaderBadType(file.type));
        return false;
      }
      if (file.size > imageSizeLimit) {
        notify('error', chatTexts.tooLarge(file.name));
        return false;
      }
      return true;
    });
    setFiles((held) => {
      const last = Math.max(0, ...held.map((picture) => picture.id));
      const added = accepted.map((file, index) => ({ id: last + index + 1, file }));
      return [...held, ...added].slice(0, heldLimit);
    });
  };

  const send = async () => {
    if (sending || files.length === 0) return;
    change((state) => ({ ...state, sending: true }));
    try {
      const count = await upload(files.map((held) => held.file));
      change(() => ({ files: [], sending: false, done: count }));
      notify('success', submitTexts.uploaded(count));
    } catch (error) {
      change((state) => ({ ...state, sending: false }));
      notify('error', (error as Error)?.message || submitTexts.uploadFailed);
    }
  };

  if (done !== null)
    return <div className={styles.uploader}>{submitTexts.uploadedNotice(done)}</div>;
  return (
    <div className={styles.uploader}>
      <span>{note || chatTexts.uploaderNote}</span>
      <input
        ref={picker}
        type="file"
        hidden
        multiple
        accept={imageAccept}
        data-testid="screenshot-picker"
        onChange={(event) => {
          pick(Array.from(event.target.files ?? []));
          event.target.value = '';
        }}
      />
      <Button size="small" onClick={() => picker.current?.click()}>
        {chatTexts.uploaderPick}
      </Button>
      {files.length > 0 && (
        <div className={styles.uploaderFiles}>
          {files.map(({ id, file }) => (
            <Tag
              key={id}
              closable
              onClose={() => setFiles((held) => held.filter((picture) => picture.id !== id))}
            >
              {file.name}
            </Tag>
          ))}
        </div>
      )}
      <Button
        size="small"
        type="primary"
        loading={sending}
        disabled={files.length === 0}
        onClick={() => void track(send())}
        autoInsertSpace={false}
      >
        {files.length > 0 ? chatTexts.uploaderSendCount(files.length) : chatTexts.uploaderSend}
      </Button>
    </div>
  );
}
