import { Button, Tag } from 'antd';
import { Tooltip } from '../../shared/Tooltip';
import { FileImageOutlined, PictureOutlined } from '@ant-design/icons';
import { Sender } from '@ant-design/x';
import { useRef, useState, type ClipboardEvent, type KeyboardEvent } from 'react';
import type { PendingImage } from '../session/chatState';
import { chatTexts, turnTexts } from '../texts';
import { CommandList } from './CommandList';
import {
  imageAccept,
  matchCommands,
  pastedImages,
  type PurchaseCommand,
} from './composerRules';
import styles from './PurchaseAgentChat.module.css';

export interface ComposerProps {
  text: string;
  onTextChange(text: string): void;
  pendingImages: PendingImage[];
  onRemoveImage(uid: string): void;
  onAddFiles(files: File[]): void;
  takesImages: boolean;
  uploadDisabled: boolean;
  inputDisabled: boolean;
  loading: boolean;
  placeholder: string;
  // Whether the command list may show at all (ready, nothing running).
  commandsAllowed: boolean;
  onSend(text: string): void;
  recording: boolean;
  onRecordingChange(recording: boolean): void;
  // The most rows the input grows to before it scrolls.
  maxRows: number;
}

export function Composer(props: ComposerProps) {
  const [listOpen, setListOpen] = useState(false);
  const [active, setActive] = useState(0);
  const fileInput = useRef<HTMLInputElement>(null);
  const matches = matchCommands(props.text);
  const showList = listOpen && matches.length > 0 && props.commandsAllowed;
  const current = active < matches.length ? active : 0;

  const change = (text: string) => {
    props.onTextChange(text);
    setListOpen(matchCommands(text).length > 0);
    setActive(0);
  };
  const apply = (command: PurchaseCommand) => {
    props.onTextChange(command.template);
    setListOpen(false);
  };

  const onKeyDown = (event: KeyboardEvent) => {
    if (showList) {
      const step = { ArrowDown: 1, ArrowUp: -1 }[event.key as 'ArrowDown' | 'ArrowUp'];
      if (step) {
        event.preventDefault();
        setActive((current + step + matches.length) % matches.length);
        return false;
      }
      if ((event.key === 'Enter' && !event.shiftKey) || event.key === 'Tab') {
        event.preventDefault();
        apply(matches[current]);
        return false;
      }
      if (event.key === 'Escape') {
        event.preventDefault();
        setListOpen(false);
        return false;
      }
      return undefined;
    }
    if (event.key === 'Escape' && props.text !== '') {
      event.preventDefault();
      props.onTextChange('');
      return false;
    }
    return undefined;
  };

  // A paste the input's own file paste left alone: pictures beside text, or only among the items.
  const onPaste = (event: ClipboardEvent) => {
    if (event.defaultPrevented || !props.takesImages) return;
    const files = pastedImages(event.clipboardData);
    if (files.length === 0) return;
    event.preventDefault();
    props.onAddFiles(files);
  };

  const uploadTip = props.takesImages ? chatTexts.upload : turnTexts.noImageModel;
  return (
    <div>
      {showList && (
        <CommandList commands={matches} active={current} onHover={setActive} onApply={apply} />
      )}
      {props.pendingImages.length > 0 && (
        <div className={styles.pendingImages}>
          {props.pendingImages.map((image) => (
            <Tag
              key={image.uid}
              data-pending-image="1"
              className={styles.pendingImage}
              icon={<FileImageOutlined />}
              closable
              onClose={() => props.onRemoveImage(image.uid)}
            >
              <Tooltip title={image.name}>
                <span className={styles.pendingImageName}>{image.name}</span>
              </Tooltip>
            </Tag>
          ))}
        </div>
      )}
      <div className={styles.composerRow}>
        <Tooltip title={uploadTip}>
          <Button
            aria-label={chatTexts.upload}
            icon={<PictureOutlined />}
            disabled={props.uploadDisabled}
            onClick={() => fileInput.current?.click()}
          />
        </Tooltip>
        <input
          ref={fileInput}
          type="file"
          hidden
          multiple
          accept={imageAccept}
          onChange={(event) => {
            props.onAddFiles(Array.from(event.target.files ?? []));
            event.target.value = '';
          }}
        />
        <Sender
          className={styles.composerInput}
          value={props.text}
          onChange={(text) => change(text)}
          onSubmit={(text) => {
            setListOpen(false);
            props.onSend(text);
          }}
          onKeyDown={onKeyDown}
          onPaste={onPaste}
          onPasteFile={(files) => props.onAddFiles(Array.from(files))}
          disabled={props.inputDisabled}
          loading={props.loading}
          placeholder={props.placeholder}
          allowSpeech={{ recording: props.recording, onRecordingChange: props.onRecordingChange }}
          autoSize={{ minRows: 1, maxRows: props.maxRows }}
        />
      </div>
    </div>
  );
}
