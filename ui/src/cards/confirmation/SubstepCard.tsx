import { QuestionCircleOutlined } from '@ant-design/icons';
import { Button, Tag } from 'antd';
import type { ReactNode } from 'react';
import { optionKey, type StepOption } from './confirmCardModel';
import { cardTexts as texts } from './cardTexts';
import styles from './OrderConfirmCard.module.css';

export interface SubstepCardProps {
  title: string;
  prompt: string;
  options: StepOption[];
  // The text form of the value being answered, or null.
  running: string | null;
  locked: boolean;
  onChoose: (option: StepOption) => void;
  children?: ReactNode;
}

export function SubstepCard(props: SubstepCardProps) {
  const { running } = props;
  return (
    <div className={styles.confirmStepCard}>
      <div className={styles.confirmStepHead}>
        <QuestionCircleOutlined aria-hidden />
        <span className={styles.confirmStepTitle}>{props.title}</span>
        <Tag color="warning">{texts.stepPending}</Tag>
      </div>
      <div className={styles.confirmStepPrompt}>{props.prompt}</div>
      {props.children}
      <div className={styles.confirmStepOptions}>
        {props.options.map((option, index) => (
          <Button
            key={`${index}-${optionKey(option)}`}
            type={option.value === true ? 'primary' : 'default'}
            autoInsertSpace={false}
            disabled={running !== null || props.locked}
            loading={running !== null && running === optionKey(option)}
            onClick={() => props.onChoose(option)}
          >
            {option.label}
          </Button>
        ))}
      </div>
    </div>
  );
}
