import { Button, Input, type InputRef } from 'antd';
import type { FormEvent, Ref } from 'react';
import styles from '../../app/index.module.css';
import { viewTexts } from '../texts';

export interface ComposerProps {
  value: string;
  streaming: boolean;
  // A blocked identity gate: the input shows its placeholder and nothing can be sent.
  disabledPlaceholder?: string;
  inputRef?: Ref<InputRef>;
  onChange(text: string): void;
  onSend(text: string): void;
  onStop(): void;
}

// The question input: "发送" sends, "停止生成" stops the running answer.
export function Composer(props: ComposerProps) {
  const { value, streaming, disabledPlaceholder, inputRef, onChange, onSend, onStop } = props;
  const disabled = disabledPlaceholder !== undefined;
  const askPlaceholder = viewTexts.askPlaceholder;
  const submit = (event: FormEvent) => {
    event.preventDefault();
    if (disabled || streaming || value.trim() === '') return;
    onSend(value);
  };
  return (
    <form className={styles.assistantComposer} onSubmit={submit}>
      <Input
        ref={inputRef}
        className={styles.assistantInput}
        value={disabled ? '' : value}
        disabled={disabled}
        placeholder={disabled ? disabledPlaceholder || viewTexts.gatedPlaceholder : askPlaceholder}
        onChange={(event) => onChange(event.target.value)}
      />
      {streaming && !disabled ? (
        <Button autoInsertSpace={false} danger onClick={onStop}>
          {viewTexts.stop}
        </Button>
      ) : (
        <Button autoInsertSpace={false} type="primary" htmlType="submit" disabled={disabled}>
          {viewTexts.send}
        </Button>
      )}
    </form>
  );
}
