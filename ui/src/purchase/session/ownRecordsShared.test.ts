// Two chats of one ERP customer hold its session together: one going elsewhere leaves what the
// operator made of the session to the other, also past a reload.
import { describe, expect, it } from 'vitest';
import {
  aiText,
  demoContext,
  fakeBackend,
  flush,
  historyPath,
  makeChat,
  sid,
  statePath,
  useSignedInChatTests,
  userText,
} from '../testkit';

useSignedInChatTests();

const cust2 = {
  ...demoContext,
  customer: { wx_id: 'cust2', remark_name: '王姐' },
  customerWxId: 'cust2',
};
const edits = { remark: { source: '换色号', value: '换成 02 号色' } };

describe('a session two chats hold', () => {
  it('keeps what the operator made of it when one chat leaves it', async () => {
    const backend = fakeBackend({
      [statePath]: () => ({ json: { session_status: 'active' } }),
      [historyPath]: () => ({ json: [userText(1, '要两瓶'), aiText(2, '好的')] }),
    });
    sessionStorage.setItem('dorl.purchase.session.svc_cust', sid);
    sessionStorage.setItem('dorl.purchase.session.svc_cust2', sid);
    const page = makeChat(backend);
    page.store.show();
    await flush();
    page.store.changeCardEdits(edits);
    page.store.hide();
    const other = page.createStore(cust2);
    other.show();
    await flush();
    expect(other.getSnapshot().cardEdits).toEqual({ sid, edits });
    // The second chat goes back from the session, which goes on in the first.
    other.leavePurchaseSession();
    await flush();
    const reloaded = makeChat(backend).store;
    reloaded.show();
    await flush();
    expect(reloaded.getSnapshot()).toMatchObject({ sessionId: sid, cardEdits: { sid, edits } });
  });
});
