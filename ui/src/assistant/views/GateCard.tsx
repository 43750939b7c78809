import { Button } from 'antd';
import styles from '../../app/index.module.css';
import type { IdentityGate } from '../pane/identityGate';
import { viewTexts } from '../texts';

export interface GateCardProps {
  gate: IdentityGate;
  onSearchCustomer?(): void;
  onRetryRecognition?(): void;
}

// Why the assistant stays closed until exactly one customer is established.
export function GateCard({ gate, onSearchCustomer, onRetryRecognition }: GateCardProps) {
  return (
    <div className={styles.assistantGateCard} data-gate-kind={gate.gateKind}>
      <span className={styles.assistantGateMark}>{gate.mark}</span>
      <strong>{gate.title}</strong>
      <div>{gate.description}</div>
      <div>{gate.finePrint}</div>
      {onSearchCustomer && (
        <Button autoInsertSpace={false} onClick={onSearchCustomer}>
          {viewTexts.searchCustomer}
        </Button>
      )}
      {onRetryRecognition && gate.gateKind !== 'group' && (
        <Button autoInsertSpace={false} onClick={onRetryRecognition}>
          {viewTexts.retryRecognition}
        </Button>
      )}
    </div>
  );
}
