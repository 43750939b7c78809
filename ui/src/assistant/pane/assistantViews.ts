// What the assistant's views show, derived on every render from the state and the root's data.
import { member } from '../../fields/readers';
import { coverageView, type CoverageView } from '../coverage/coverageView';
import type { NotesState } from '../notes/noteRecord';
import { homeTexts } from '../texts';
import { alertItems, shownAlert, type AlertItem } from '../tier/alerts';
import { tierView, type TierView } from '../tier/tierView';
import { trendView, type TrendView } from '../trend/trendView';
import type { AssistantState } from './assistantState';

export interface AssistantViews {
  tier: TierView;
  trend: TrendView;
  alerts: AlertItem[];
  shownAlert: AlertItem | null;
  coverage: CoverageView;
}

export function assistantViews(state: AssistantState, linked: boolean, csWxId: string) {
  const { brief } = state;
  const briefFailed = brief === null && state.briefError !== '';
  const alerts = alertItems(brief, state.readAlertKeys, linked);
  return {
    tier: tierView(brief, linked, briefFailed),
    trend: trendView(member(brief, 'trend'), linked, member(brief, 'coverage')),
    alerts,
    shownAlert: shownAlert(alerts, state.selectedAlertKey),
    coverage: coverageView({
      brief,
      localChatState: state.localChatState,
      csWxId,
      erpLinked: linked,
      briefFailed,
    }),
  } satisfies AssistantViews;
}

// "客户沉淀 (2+1)": confirmed notes, then candidates when there are any.
export function memoryButtonLabel(notes: NotesState): string {
  const confirmed = notes.effective.filter((note) => note.state === 'confirmed').length;
  const candidates = notes.candidates.length;
  if (confirmed === 0 && candidates === 0) return homeTexts.memoryButton;
  return `${homeTexts.memoryButton} (${confirmed}${candidates > 0 ? `+${candidates}` : ''})`;
}

export interface AskBarInput {
  authed: boolean;
  customerTabShown: boolean;
  customerOpen: boolean;
  paneOpen: boolean;
  gateBlocked: boolean;
  // The customer data failed on the network and no brief came either: the root shows its error.
  customerNetworkFailed: boolean;
  briefLoaded: boolean;
}

export function askBarShown(input: AskBarInput): boolean {
  return (
    input.authed &&
    input.customerTabShown &&
    input.customerOpen &&
    !input.paneOpen &&
    !input.gateBlocked &&
    !(input.customerNetworkFailed && !input.briefLoaded)
  );
}
