import { Tag } from 'antd';
import { joinClasses } from '../../shared/joinClasses';
import { chatTexts } from '../texts';
import type { PurchaseCommand } from './composerRules';
import styles from './PurchaseAgentChat.module.css';

export interface CommandListProps {
  commands: PurchaseCommand[];
  active: number;
  onHover(index: number): void;
  onApply(command: PurchaseCommand): void;
}

export function CommandList({ commands, active, onHover, onApply }: CommandListProps) {
  return (
    <ul role="listbox" aria-label={chatTexts.commandList} className={styles.commandList}>
      {commands.map((command, index) => (
        <li
          key={command.key}
          role="option"
          aria-selected={index === active}
          className={joinClasses(
            styles.commandOption,
            index === active && styles.commandOptionActive,
          )}
          onMouseEnter={() => onHover(index)}
          onMouseDown={(event) => {
            event.preventDefault();
            onApply(command);
          }}
        >
          <span>
            {command.title} <Tag>{command.command}</Tag>
            {index === active && <Tag>Enter</Tag>}
          </span>
          <span className={styles.commandDescription}>{command.description}</span>
        </li>
      ))}
    </ul>
  );
}
