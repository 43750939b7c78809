// The header's model, derived from the login, the host protocol and the session record.
import type { CustomerError, CustomerRecord } from './customerTypes';
import { customerDisplayName, customerLevelText, customerWxId } from './customerRecord';
import type { SessionPhase } from './sessionState';
import { sessionTexts as texts } from './texts';

export interface HeaderStatusInput {
  loggedIn: boolean;
  protoBlocked: boolean;
  phase: SessionPhase;
  customer: CustomerRecord | null;
  displayName: string;
  pinned: boolean;
  serviceName: string;
  // Logged in and the service account record is known.
  online: boolean;
  customerError: CustomerError;
  // The operator just clicked into a chat while a customer is shown.
  recognizing: boolean;
  // The customer the chat's runs name, by wx_id; empty when none.
  chatWxId: string;
}

export interface HeaderStatus {
  mainText: string;
  level: string;
  showPin: boolean;
  subText: string;
  subTextL1: string;
  subPinnedText: string;
  dotOn: boolean;
  canSearch: boolean;
  canMore: boolean;
  showLogin: boolean;
}

const mainByPhase: Partial<Record<SessionPhase, string>> = {
  recognizing: texts.mainRecognizing,
  failed: texts.mainFailed,
  group: texts.mainGroup,
};
const statusByPhase: Partial<Record<SessionPhase, string>> = {
  recognizing: texts.statusRecognizing,
  failed: texts.statusFailed,
  group: texts.statusGroup,
};

export function headerStatus(input: HeaderStatusInput): HeaderStatus {
  const service = input.serviceName || texts.noServiceAccount;
  const join = (...parts: string[]) => parts.join(texts.separator);
  if (input.protoBlocked || !input.loggedIn) {
    const subText = input.protoBlocked ? texts.incompatible : texts.loggedOut;
    return {
      mainText: service,
      level: '',
      showPin: false,
      subText,
      subTextL1: subText,
      subPinnedText: '',
      dotOn: false,
      canSearch: false,
      canMore: false,
      showLogin: !input.protoBlocked,
    };
  }
  const { customer } = input;
  let status = customer
    ? input.recognizing
      ? texts.statusRecognizing
      : texts.statusIdentified
    : (statusByPhase[input.phase] ?? texts.statusWaiting);
  if (input.customerError === 'network') status = texts.statusOffline;
  const showPin = customer !== null && input.pinned;
  // A pin of the very customer the chat names does not differ from it.
  const pinDiffers =
    showPin && (input.chatWxId === '' || input.chatWxId !== customerWxId(customer));
  const name = customer ? input.displayName || customerDisplayName(customer) : '';
  return {
    mainText: customer ? input.displayName : (mainByPhase[input.phase] ?? texts.mainIdle),
    level: customer ? customerLevelText(customer) : '',
    showPin,
    subText: join(service, status),
    subTextL1: name === '' ? join(service, status) : input.pinned ? texts.pinnedName(name) : name,
    subPinnedText: pinDiffers ? texts.pinnedService(service) : '',
    dotOn: input.online,
    canSearch: true,
    canMore: true,
    showLogin: false,
  };
}
