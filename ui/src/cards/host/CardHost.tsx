import {
  RepurchaseCandidateCard,
  type RepurchaseCandidateCardProps,
} from '../candidate/RepurchaseCandidateCard';
import { OrderConfirmCard, type OrderConfirmCardProps } from '../confirmation/OrderConfirmCard';
import { OrderSuccessCard, type OrderSuccessCardProps } from '../success/OrderSuccessCard';
import { ProcessTimeline, type ProcessTimelineProps } from '../timeline/ProcessTimeline';

// One card of the purchase assistant with the payload and callbacks its kind takes.
export type HostedCard =
  | { kind: 'confirmation'; props: OrderConfirmCardProps }
  | { kind: 'candidate'; props: RepurchaseCandidateCardProps }
  | { kind: 'success'; props: OrderSuccessCardProps }
  | { kind: 'timeline'; props: ProcessTimelineProps };

export type CardKind = HostedCard['kind'];

export interface CardHostProps {
  card: HostedCard;
}

// Where the purchase chat shows its cards: the chat decides the kind and hands over the props.
export function CardHost({ card }: CardHostProps) {
  switch (card.kind) {
    case 'confirmation':
      return <OrderConfirmCard {...card.props} />;
    case 'candidate':
      return <RepurchaseCandidateCard {...card.props} />;
    case 'success':
      return <OrderSuccessCard {...card.props} />;
    case 'timeline':
      return <ProcessTimeline {...card.props} />;
  }
}
