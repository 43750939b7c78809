import { Button, Tag } from 'antd';
import { useRef, useState } from 'react';
import { submitTexts, chatTexts } from '../texts';
import { imageAccept, imageSizeLimit, imageTypes } from './composerRules';
import styles from './PurchaseAgentChat.module.css';

export interface PrepayScreenshotUploaderProps {
  note: string;
  // Sends the pictures; answers how many were taken, or throws the text to show.
  upload(files: File[]): Promise<number>;
  notify(kind: 'success' | 'error' | 'warning', text: string): void;
}

const heldLimit = 5;

// A held picture keeps its own id: names repeat, and a closed tag hides itself by its key.
interface HeldPicture {
  id: number;
  file: File;
}

export function PrepayScreenshotUploader({ note, upload, notify }: PrepayScreenshotUploaderProps) {
  const [files, setFiles] = useState<HeldPicture[]>([]);
  const nextId = useRef(0);
  const [sending, setSending] = useState(false);
  const [done, setDone] = useState<number | null>(null);
  const picker = useRef<HTMLInputElement>(null);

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
    const added = accepted.map((file) => ({ id: (nextId.current += 1), file }));
    setFiles((held) => [...held, ...added].slice(0, heldLimit));
  };

  const send = async () => {
    if (sending || files.length === 0) return;
    setSending(true);
    try {
      const count = await upload(files.map((held) => held.file));
      setFiles([]);
      setDone(count);
      notify('success', submitTexts.uploaded(count));
    } catch (error) {
      notify('error', (error as Error)?.message || submitTexts.uploadFailed);
    } finally {
      setSending(false);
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
        onClick={() => void send()}
        autoInsertSpace={false}
      >
        {files.length > 0 ? chatTexts.uploaderSendCount(files.length) : chatTexts.uploaderSend}
      </Button>
    </div>
  );
}
