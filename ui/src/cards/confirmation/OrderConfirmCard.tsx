import { useMemo } from 'react';
import { cardTexts as texts } from './cardTexts';
import { confirmViewKind } from './confirmCardModel';
import type {
  ConfirmSubmission,
  ConfirmViewContext,
  OrderConfirmCardProps,
} from './confirmCardProps';
import { confirmCardPayload } from './confirmPayload';
import { ConfirmSubstepFlow } from './ConfirmSubstepFlow';
import { PrepayRechargeConfirmView } from './PrepayRechargeConfirmView';
import { PurchaseConfirmView } from './PurchaseConfirmView';
import { useSubmitOnce } from './useSubmitOnce';
import { idOf } from '../../fields/readers';

export type { OrderConfirmCardProps } from './confirmCardProps';

function payloadKey(payload: unknown): string {
  try {
    return JSON.stringify(payload) ?? '';
  } catch {
    return '';
  }
}

// The last stage of a purchase: the operator checks the order the assistant prepared and
// confirms it. The card sends nothing itself; every decision leaves through a callback.
export function OrderConfirmCard(props: OrderConfirmCardProps) {
  const payload = useMemo(() => confirmCardPayload(props.payload) ?? {}, [props.payload]);
  const key = useMemo(() => payloadKey(props.payload), [props.payload]);
  const { inFlight, submit } = useSubmitOnce<ConfirmSubmission>(
    props.submitting,
    key,
    props.onSubmit,
  );
  const context: ConfirmViewContext = { input: props, inFlight, submit };
  const sessionId = props.sessionId || idOf(payload.session_id) || undefined;
  switch (confirmViewKind(payload)) {
    case 'steps':
      return <ConfirmSubstepFlow context={context} payload={payload} />;
    case 'recharge':
      return (
        <PrepayRechargeConfirmView context={context} payload={payload} sessionId={sessionId} />
      );
    case 'purchase':
      return (
        <PurchaseConfirmView
          context={context}
          payload={payload}
          submitText={texts.submit}
          sessionId={sessionId}
        />
      );
  }
}
