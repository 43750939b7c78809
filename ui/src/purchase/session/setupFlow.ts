// The order setup of the open session: the ERP defaults of a new or restored session, the one
// automatic sync of a restored one, and the operator's changes, each saved to the session.
import { confirmCardPayload, isConfirmCardShowable } from '../../cards/confirmation';
import type { Fields } from '../../fields/readers';
import { purchaseCall, sessionPath } from '../protocol/requests';
import { loadSetupDefaults } from '../setup/loadSetupDefaults';
import {
  changeSetup,
  mergeSetupWithDraft,
  setupRequestBody,
  shouldAutoSyncSetup,
  type PurchaseSetup,
} from '../setup/setupModel';
import { answerText } from '../submit/submitResult';
import { setupTexts } from '../texts';
import type { ChatCore } from './chatCore';
import { orderPending } from './chatState';
import { isReadonlyStatus, purchaseStatusOf } from './records';

// The page's sessions whose setup was sent by itself: a chat made anew does not send it again.
export const pageAutoSynced = new Set<string>();

export function createSetupFlow(core: ChatCore) {
  const { deps, inner } = core;

  function loadDefaults(): Promise<PurchaseSetup | null> {
    return loadSetupDefaults(deps.backendRequest, {
      wxId: core.owner().serviceWxId,
      erpCustomerId: inner.context.erpCustomerId,
    });
  }

  // Saves to the open session. Every save carries a number: only the newest answer applies, and
  // saving ends with it.
  async function saveSetup(setup: PurchaseSetup): Promise<Fields | null> {
    const scope = core.sessionScope();
    const sessionId = scope.sessionId;
    const headers = core.headers();
    // The draft an order is being made from is not changed under it.
    if (!headers || !sessionId || orderPending(core.get())) return null;
    const seq = ++inner.setupSeq;
    const newest = () => seq === inner.setupSeq && scope.open();
    const generation = inner.generation;
    core.set({ setupSaving: true });
    try {
      const answer = await purchaseCall(deps.fetchImpl, sessionPath(sessionId, '/setup'), headers, {
        json: setupRequestBody(setup),
        signal: scope.signal,
      });
      if (!newest()) return null;
      if (!answer.ok) {
        throw new Error(
          answerText(
            answer.json,
            ['detail', 'message', 'error'],
            setupTexts.saveFailedStatus(answer.status),
          ) || setupTexts.saveFailed,
        );
      }
      const card = confirmCardPayload(answer.json);
      // A turn begun meanwhile may have brought a newer order than the one saved against, and
      // one still streaming may bring it after the save was asked.
      const latest = generation === inner.generation && !core.get().streaming;
      if (latest) core.setCard(card && isConfirmCardShowable(card) ? card : null);
      else core.refreshAfterTurn(sessionId);
      core.set({ setupSaveFailed: false });
      return card;
    } catch (error) {
      if (newest()) {
        core.set({ setupSaveFailed: true });
        throw error;
      }
      return null;
    } finally {
      if (newest()) core.set({ setupSaving: false });
    }
  }

  function changeSetupFields(change: Partial<PurchaseSetup>) {
    const current = core.get().setup;
    if (!current) return;
    const next = changeSetup(current, change);
    core.set({ setup: next });
    const keys = Object.keys(change);
    if ((keys.length === 1 && keys[0] === 'tempOrderId') || !core.get().sessionId) return;
    // Its failure is said within the work, so a chat passed by is kept until it is said.
    void core.track(
      saveSetup(next).catch((error: unknown) =>
        deps.notify('error', (error as Error)?.message || setupTexts.saveFailed),
      ),
    );
  }

  // Both run for the session just opened.
  async function setupNewSession(created: boolean) {
    const scope = core.sessionScope();
    core.set({ setupLoading: true });
    try {
      const setup = await loadDefaults();
      if (!setup || !scope.open()) return;
      core.set({ setup, presetTempOrderId: setup.tempOrderId });
      if (created) await saveSetup(setup);
    } catch (error) {
      if (scope.open()) deps.notify('warning', (error as Error)?.message || setupTexts.loadFailed);
    } finally {
      if (scope.open()) core.set({ setupLoading: false });
    }
  }

  async function setupRestoredSession(sessionId: string, record: Fields) {
    const scope = core.sessionScope();
    let defaults: PurchaseSetup | null = null;
    try {
      defaults = await loadDefaults();
    } catch {
      defaults = null;
    }
    if (!scope.open()) return;
    const merged = mergeSetupWithDraft(defaults, record);
    const setup = core.get().setup ?? merged;
    core.set({ setup, presetTempOrderId: merged.tempOrderId });
    const sync = shouldAutoSyncSetup({
      sessionId,
      sessionStatus: purchaseStatusOf(record),
      draftState: record,
      setupState: setup,
      isReadonly: isReadonlyStatus(purchaseStatusOf(record)),
      isSaving: core.get().setupSaving,
      alreadySynced: inner.autoSynced.has(sessionId),
    });
    if (!sync) return;
    inner.autoSynced.add(sessionId);
    try {
      await saveSetup(setup);
    } catch {
      inner.autoSynced.delete(sessionId);
    }
  }

  return {
    changeSetupFields,
    setupNewSession: (created: boolean) => core.track(setupNewSession(created)),
    setupRestoredSession: (sessionId: string, record: Fields) =>
      core.track(setupRestoredSession(sessionId, record)),
  };
}
