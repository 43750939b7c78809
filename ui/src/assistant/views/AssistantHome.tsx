import { Button } from 'antd';
import styles from '../../app/index.module.css';
import type { CoverageView } from '../coverage/coverageView';
import type { IdentityGate } from '../pane/identityGate';
import type { AlertItem } from '../tier/alerts';
import type { TrendView } from '../trend/trendView';
import { identityTexts } from '../texts';
import { AlertCard } from './AlertCard';
import { AlertEmptyCard } from './AlertEmptyCard';
import { AssistantIdentityCard, type AssistantIdentityCardProps } from './AssistantIdentityCard';
import { Composer } from './Composer';
import { ConsultCard, type ConsultCardProps } from './ConsultCard';
import { CoverageStrip } from './CoverageStrip';
import { GateCard } from './GateCard';
import { TrendTable } from './TrendTable';

export interface AssistantHomeProps {
  gate: IdentityGate;
  customerWxId: string;
  linked: boolean;
  identity: Omit<AssistantIdentityCardProps, 'linked' | 'wxId'>;
  briefLoading: boolean;
  briefError: string;
  alerts: AlertItem[];
  trend: TrendView;
  coverage: CoverageView;
  consult: ConsultCardProps;
  onRetryBrief(): void;
  onOpenAlert(key: string): void;
  onSearchCustomer?(): void;
  onRetryRecognition?(): void;
}

// The customer tool: closed behind its identity gate, else the brief of the one open customer.
export function AssistantHome(props: AssistantHomeProps) {
  const { gate, linked, coverage } = props;
  if (gate.blocked) {
    return (
      <div className={styles.assistantWrap} data-gate-kind={gate.gateKind}>
        <GateCard
          gate={gate}
          onSearchCustomer={props.onSearchCustomer}
          onRetryRecognition={props.onRetryRecognition}
        />
        <div className={styles.assistantConsultCard}>
          <Composer
            value=""
            streaming={false}
            disabledPlaceholder={gate.placeholder}
            onChange={() => {}}
            onSend={() => {}}
            onStop={() => {}}
          />
        </div>
      </div>
    );
  }
  return (
    <div
      className={styles.assistantWrap}
      data-customer-wxid={props.customerWxId}
      data-erp-linked={linked ? '1' : '0'}
    >
      <AssistantIdentityCard {...props.identity} wxId={props.customerWxId} linked={linked} />
      {props.briefError !== '' && (
        <div className={styles.assistantNoteCard}>
          <strong>{identityTexts.briefErrorTitle}</strong>
          <Button size="small" autoInsertSpace={false} onClick={props.onRetryBrief}>
            {identityTexts.retryBrief}
          </Button>
          <div>{props.briefError}</div>
        </div>
      )}
      {linked && props.alerts.length > 0 ? (
        props.alerts.map((alert) => (
          <AlertCard
            key={alert.key}
            alert={alert}
            currentThrough={coverage.financeDataThrough}
            onOpen={props.onOpenAlert}
          />
        ))
      ) : (
        <AlertEmptyCard linked={linked} briefLoading={props.briefLoading} trend={props.trend} />
      )}
      {linked && (
        <TrendTable
          trend={props.trend}
          variant="home"
          fallbackThrough={coverage.financeDataThrough}
        />
      )}
      <CoverageStrip coverage={coverage} linked={linked} />
      <ConsultCard {...props.consult} />
    </div>
  );
}
