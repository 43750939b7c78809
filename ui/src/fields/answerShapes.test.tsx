import fc from 'fast-check';
import { cleanup, render } from '@testing-library/react';
import { describe, expect, it, onTestFinished, vi } from 'vitest';
import { asFields, isFields } from './readers';
import { orderDetailRows } from '../api/orderDetailRows';
import { orderCategories, normalizeOrderRow } from '../api/orderRows';
import { alertItems } from '../assistant/tier/alerts';
import { tierView } from '../assistant/tier/tierView';
import { trendView } from '../assistant/trend/trendView';
import { coverageView } from '../assistant/coverage/coverageView';
import { readLocalChatRecent } from '../assistant/coverage/localChat';
import { groupNotes } from '../assistant/notes/noteRecord';
import { createAssistantStore } from '../assistant/pane/assistantStore';
import { assistantRootProps } from '../assistant/root/assistantProps';
import { AlertPane } from '../assistant/views/AlertPane';
import { AssetsPane } from '../assistant/views/AssetsPane';
import { AssistantHome } from '../assistant/views/AssistantHome';
import { DiscoverBar } from '../assistant/views/DiscoverBar';
import { MemoryPane } from '../assistant/views/MemoryPane';
import { ProgressPane } from '../assistant/views/ProgressPane';
import { applyTurnEvent, newTurn } from '../assistant/consult/turn';
import {
  fetchAddresses,
  fetchBalance,
  fetchBelong,
  fetchContacts,
  fetchCouponNum,
  fetchDetail,
  fetchIntimacy,
  fetchMoney,
  fetchPoints,
  fetchQuillNookStore,
  fetchTintmoorStore,
  listAfterSales,
  listProductOrders,
  searchCustomers,
  syncCustomer,
} from '../api/customerApi';
import { loadCustomerProfile } from '../api/profileLoader';
import { findSellerAccount } from '../api/sellerAccounts';
import { erpCustomerIdOf } from '../app/bodyRouting';
import { isErpLinked } from '../assistant/pane/erpLinked';
import { identityGate } from '../assistant/pane/identityGate';
import { RepurchaseCandidateCard } from '../cards/candidate/RepurchaseCandidateCard';
import { OrderConfirmCard } from '../cards/confirmation/OrderConfirmCard';
import { OrderSuccessCard, type OrderSuccessCardProps } from '../cards/success/OrderSuccessCard';
import { repurchaseCandidateList } from '../cards/candidate/candidateList';
import { confirmCardPayload } from '../cards/confirmation/confirmPayload';
import { readManualResult, readPregenList } from '../cards/pregen/pregenDraft';
import { applyDraftPhase, draftView, emptyRegistry, newDraftRequest } from '../drafts/draftRegistry';
import { normalizeAuditRow } from '../follow/auditRows';
import { draftPhases, normalizeDraftPhase } from '../host/transport/draftPhase';
import { normalizeFollowRecord } from '../follow/followRecord';
import { groupFollowTodos, readFollowTodo, todoIdentity } from '../followups/followTodo';
import { fetchFollowTodos } from '../followups/followRequests';
import { TodoListPane } from '../followups/TodoListPane';
import {
  historyList,
  pendingChoiceOf,
  replayPurchaseHistory,
  sortHistory,
} from '../purchase/history/replay';
import { assistantErrorText, choiceText, orderResultOf } from '../purchase/protocol/eventTexts';
import {
  manualPaymentText,
  orderRefOf,
  orderSuccessInputs,
  prepaySuccessText,
  refusalText,
} from '../purchase/submit/submitResult';
import { readModelCatalogue } from '../purchase/protocol/modelChoice';
import { mergeSetupWithDraft, setupFromLookups } from '../purchase/setup/setupModel';
import { resultName, resultRowKeys, resultSubLine } from '../search/searchResultRows';
import { customerDisplayName, customerKey, customerLevelText } from '../session/customerRecord';
import { ProfileSection } from '../profile/ProfileSection';
import { ProfileSummary } from '../profile/ProfileSummary';
import { profileSections } from '../profile/texts';
import { loadFrameworkApi } from '../host/transport/frameworkApi';
import { createCustomerSession, type CustomerSessionDeps } from '../session/customerSession';
import { readRecognition } from '../session/recognitionPayload';
import { findExactWxid } from '../session/recognitionRules';
import {
  initialUpgradeState,
  reduceUpgrade,
  upgradeButtonLabel,
  upgradeProgressText,
  upgradeStates,
  upgradeStatusText,
  versionLabel,
} from '../upgrade/upgradeState';
import { checkOutcome } from '../app/upgradeRequests';
import { answerShapes, printsCode, recordShapes, textsIn } from '../test/answerShapes';
import { FakeHostIpc } from '../test/fakeHostIpc';
import { PregenDraftList } from '../cards/pregen/PregenDraftList';
import { readPregenDraft } from '../cards/pregen/pregenDraft';
import { duplicateOrderGuard } from '../cards/confirmation/duplicateGuard';
import { mismatchBarText, nameMismatches } from '../cards/confirmation/confirmCardModel';
import { orderSuccessView } from '../cards/success/orderSuccessModel';

// Each view's readers take answers of any shape: an entry of the wrong shape is skipped or read
// as missing, and nothing a reader hands to a view prints code or a record as text.
const runs = { numRuns: 150 };
// Many runs each render whole views: on a loaded machine one property can take minutes. The limit
// is there to end a hang, not to time the runs.
vi.setConfig({ testTimeout: 600_000 });
const shownTexts = (value: unknown) => textsIn(value).filter(printsCode);

const categories = orderCategories.map((category) => category.key);
const orderNames = [
  'orderNo', 'order_no', 'no', 'id', 'asId', 'asNo', 'refurbishNo', 'repairNo', 'totalMoney',
  'payMoney', 'refundMoney', 'repairMoney', 'payTime', 'createTime', 'createTimeText', 'status',
  'statusText', 'orderStatusMsg', 'progress', 'expressName', 'expressCompany', 'expressNo',
  'deliveryStatusMsg', 'childOrderInfoList', 'productInfoVoList', 'productName', 'count',
  'discountCount', 'packageInfoList', 'remark', 'remarks', 'totalAfterSaleMoney',
  'whenRefundText', 'expressNums', 'progressList', 'partName', 'description', 'itemList',
  'problemType', 'typeName', 'categoryName', 'itemDtos', 'repairCount', 'expressDtos',
  'postageMoney',
];

describe('orders', () => {
  it('reads any row into a card or none, and any detail into rows or none', () => {
    fc.assert(
      fc.property(fc.constantFrom(...categories), recordShapes(orderNames), (category, row) => {
        const card = normalizeOrderRow(category, row);
        expect(shownTexts({ ...card, raw: null })).toEqual([]);
        const detail = orderDetailRows(category, row);
        expect(shownTexts(detail)).toEqual([]);
        // Every row says something: no label over an empty line.
        expect(detail!.rows.filter((line) => line.text.trim() === '')).toEqual([]);
      }),
      runs,
    );
  });

  it('reads no card and no detail out of what is no record', () => {
    fc.assert(
      fc.property(fc.constantFrom(...categories), answerShapes(orderNames), (category, answer) => {
        fc.pre(typeof answer !== 'object' || answer === null || Array.isArray(answer));
        expect(normalizeOrderRow(category, answer)).toBeNull();
        expect(orderDetailRows(category, answer)).toBeNull();
      }),
      runs,
    );
  });
});

const profileNames = [
  'name', 'mobile', 'phone', 'sex', 'birthday', 'constellation', 'nativePlace', 'isVip',
  'buyCourse', 'customerId', 'totalMoneySum', 'orderMoneyAvg', 'totalConsume', 'standByNum',
  'balanceYuan', 'preMoney', 'receiver', 'consignee', 'tel', 'address', 'addr', 'fullAddress',
  'detailAddress', 'addressDetail', 'is_default', 'isDefault', 'tintmoor', 'quillNook',
  'worksOnCount', 'worksCount', 'wx_id', 'wxid', 'union_id', 'remark_name', 'nickname',
  'wx_alias', 'serviceTags',
];
const profileKeys = [
  'detail', 'intimacy', 'points', 'coupon', 'money', 'balance', 'addresses', 'stores', 'belong',
  'contacts',
] as const;
const answers = fc.record(
  Object.fromEntries(profileKeys.map((key) => [key, answerShapes(profileNames)])),
  { requiredKeys: [] },
);

describe('customer profile', () => {
  it('shows any answers of the profile keys as values or as missing, in every card', () => {
    fc.assert(
      fc.property(recordShapes(profileNames), answers, (customer, data) => {
        const status = { pending: [], failed: [] };
        const { container } = render(
          <>
            <ProfileSummary
              customer={customer}
              data={data}
              status={status}
              levelText=""
              onOpenWorkbench={() => {}}
              onOpenSection={() => {}}
            />
            {profileSections.map(({ key }) => (
              <ProfileSection
                key={key}
                section={key}
                customer={customer}
                data={data}
                status={status}
              />
            ))}
          </>,
        );
        expect(printsCode(container.textContent ?? '')).toBe(false);
        expect(printsCode(erpCustomerIdOf(data))).toBe(false);
        cleanup();
      }),
      { numRuns: 40 },
    );
  });
});

describe('backend clients', () => {
  const names = [
    'data', 'list', 'total', 'tip', 'msg', 'message', 'account', 'balance', 'result', 'res',
    'wx_numbers', 'wx_number_info', 'wxId', 'wx_id', 'wxUin', 'wx_uin',
  ];

  it('answer each call with an empty result or a value of its kind, whatever comes', async () => {
    const host = new FakeHostIpc();
    window.__HOST_IPC__ = host;
    onTestFinished(() => {
      delete window.__HOST_IPC__;
    });
    await fc.assert(
      fc.asyncProperty(answerShapes(names), async (json) => {
        host.respond = async () => ({ status: 200, json });
        const seller = await findSellerAccount('wx_a');
        if (seller !== null) expect(isFields(seller)).toBe(true);
        expect(Array.isArray(await searchCustomers('1', 'k'))).toBe(true);
        const synced = await syncCustomer({ wxid: 'w' });
        expect(printsCode(synced.tip + synced.unionId)).toBe(false);
        for (const page of [await listProductOrders({}), await listAfterSales({})]) {
          expect([Array.isArray(page.list), typeof page.total]).toEqual([true, 'number']);
        }
        await fetchPoints('u');
        await fetchBelong({ wxid: 'w' });
      }),
      { numRuns: 60 },
    );
  });
});

const customerNames = [
  'wx_id', 'union_id', 'remark_name', 'nickname', 'wx_alias', 'phone', 'current_level', 'level',
  'value', 'data',
];

describe('customer session', () => {
  const sellerNames = ['wxId', 'wx_id', 'wxUin', 'wx_uin', 'wxName', 'nickname', 'svc2'];
  const sellerEntries = fc.array(answerShapes(sellerNames), { maxLength: 5 });
  const spellings = [{ wxId: 'svc', wxUin: 7 }, { wx_id: 'svc', wx_uin: 7 }];
  const account = fc.option(fc.constantFrom(...spellings));
  const page = { authed: true, protocolBlocked: false, serviceWxId: 'svc', hostVersion: '' };

  async function fakeShell() {
    const host = new FakeHostIpc();
    window.__HOST_IPC__ = host;
    localStorage.setItem('token', 'tk');
    // The bridge loads its modules on first use, which fake timers would hold up.
    await loadFrameworkApi(window);
    vi.useFakeTimers();
    onTestFinished(() => {
      delete window.__HOST_IPC__;
      localStorage.clear();
      vi.useRealTimers();
    });
    return host;
  }

  const startSession = (loadProfile: CustomerSessionDeps['api']['loadProfile']) =>
    createCustomerSession({
      api: { searchCustomers, findSellerAccount, loadProfile, addWorkTrajectory: async () => {} },
      perf: null,
      now: Date.now,
      timers: { setTimeout, clearTimeout: (handle) => clearTimeout(handle as never) },
      nextFrame: (callback) => callback(),
      cancelDraftFor: () => {},
      onAuthError: () => {},
      closePaneNow: () => {},
      returnFromPane: () => {},
    });

  it('follows the chat once any seller list names the account, else asks no more', async () => {
    const host = await fakeShell();
    await fc.assert(
      fc.asyncProperty(sellerEntries, account, fc.nat(), async (entries, found, at) => {
        const list = [...entries];
        if (found !== null) list.splice(at % (list.length + 1), 0, found);
        host.sent.length = 0;
        host.respond = async (_cmd, args) => ({
          status: 200,
          json: String(args.path).endsWith('getSellerWxNumbers')
            ? { wx_numbers: { wx_number_info: list } }
            : { data: [{ wx_id: 'wx_a', union_id: 'u_a' }] },
        });
        const session = startSession(async () => {});
        session.syncPage(page);
        const run = { recognitionEpoch: 'e', t0: 1, seq: 1, state: 'succeeded', wxid: 'wx_a' };
        session.handleRecognition(run);
        await vi.advanceTimersByTimeAsync(600_000);
        const lookups = host.sent.filter(({ args }) =>
          String(asFields(args).path).endsWith('getSellerWxNumbers'),
        );
        const bound = session.getSnapshot().session.customer?.wx_id ?? null;
        session.stop();
        expect([lookups.length, bound]).toEqual([1, found === null ? null : 'wx_a']);
      }),
      { numRuns: 40 },
    );
  });

  it('leaves no customer loading or recognising after runs and answers of any shape', async () => {
    const host = await fakeShell();
    const runNames = [
      'recognitionEpoch', 'seq', 'state', 'wxid', 'title', 'lookup', 'isGroup', 'reason',
      'errorCode', 'started', 'succeeded', 'failed', 'wx_a', 'e',
    ];
    const wellFormed = fc.record(
      {
        recognitionEpoch: fc.constantFrom('e', 'e2', ''),
        seq: fc.oneof(fc.nat(9), answerShapes([])),
        state: fc.constantFrom('started', 'succeeded', 'failed'),
        wxid: fc.constantFrom('wx_a', 'wx_b', '', ' '),
        title: fc.constantFrom('A', 'B', ''),
        lookup: fc.constantFrom('', 'ok', 'no_hit'),
        isGroup: fc.boolean(),
        reason: fc.constantFrom('click', 'poll', ''),
      },
      { requiredKeys: ['state'] },
    );
    const runs = fc.array(
      fc.oneof(
        { arbitrary: answerShapes(runNames), weight: 1 },
        { arbitrary: wellFormed, weight: 4 },
      ),
      { maxLength: 6 },
    );
    const answerNames = [...customerNames, ...profileNames, 'list', 'account', 'result', 'res'];
    const fetchers = {
      ...{ fetchDetail, fetchIntimacy, fetchPoints, fetchCouponNum, fetchMoney, fetchBalance },
      ...{ fetchAddresses, fetchTintmoorStore, fetchQuillNookStore, fetchBelong, fetchContacts },
    };
    await fc.assert(
      fc.asyncProperty(
        runs,
        answerShapes(customerNames),
        answerShapes(answerNames),
        fc.constantFrom('', 'wx_a', 'wx_b'),
        async (given, row, answer, lastChat) => {
          host.respond = async (_cmd, args) => {
            const path = String(args.path);
            if (path.endsWith('getSellerWxNumbers')) {
              return { status: 200, json: { wx_numbers: { wx_number_info: [spellings[0]] } } };
            }
            const rows = [{ wx_id: 'wx_a', union_id: 'u_a' }, { wx_id: 'wx_b' }, row];
            return { status: 200, json: path.includes('/search') ? { data: rows } : answer };
          };
          const session = startSession((load) => loadCustomerProfile({ ...fetchers, ...load }));
          session.syncPage(page);
          const last = { recognitionEpoch: 'e', seq: 100, state: 'succeeded', wxid: lastChat };
          for (const run of lastChat === '' ? given : [...given, last]) {
            session.handleRecognition(run);
            await vi.advanceTimersByTimeAsync(50);
          }
          await vi.advanceTimersByTimeAsync(120_000);
          const { session: record, customerLoading, customerStatus, recognizing } =
            session.getSnapshot();
          session.stop();
          expect([customerLoading, recognizing, record.phase === 'recognizing']).toEqual([
            false,
            false,
            false,
          ]);
          if (record.customer !== null) expect(customerStatus.pending).toEqual([]);
        },
      ),
      { numRuns: 60 },
    );
  });
});

describe('customer recognition and search', () => {
  it('reads any recognition, any search answer and any row as text or as missing', () => {
    const customerAnswer = answerShapes(customerNames);
    fc.assert(
      fc.property(customerAnswer, fc.array(customerAnswer), (event, rows) => {
        expect(shownTexts(readRecognition(event))).toEqual([]);
        const row = findExactWxid(rows, 'wx_a');
        if (row !== null) expect(row).toMatchObject({ wx_id: 'wx_a' });
        const records = rows.filter(isFields);
        const shown = records.flatMap((record) => [
          resultName(record),
          resultSubLine(record),
          customerKey(record),
          customerDisplayName(record),
          customerLevelText(record),
        ]);
        expect([...shown, ...resultRowKeys(records)].filter(printsCode)).toEqual([]);
      }),
      runs,
    );
  });
});

const followNames = [
  'kind', 'bizKey', 'biz_key', 'bizType', 'biz_type', 'orderId', 'order_id', 'orderNo', 'order_no',
  'paymentOverdue', 'changedAt', 'changed_at', 'bizNo', 'biz_no', 'auditStatus', 'audit_status',
  'auditStage', 'status', 'stage', 'paySent', 'pay_sent', 'todoEnteredAt', 'customerName',
  'pay_todo', 'audit_todo', 'ship_todo', 'prepay_recharge',
];

const phaseNames = [
  'reqId', 'phase', 'detail', 'errorCode', 'registryId', 'sessionId', 'text', 'state', 'reason',
  'readMs', 'total', 'generation', 'results', 'r1', 'precheck', 'reading', 'generating', 'ready',
  'failed', 'fallback', 'media_ready', 'busy', 'cooldown', 'superseded',
];

describe('draft requests', () => {
  it('take shell phases of any shape, and show a notice or draft of texts only', () => {
    const phases = fc.array(
      fc.oneof(
        answerShapes(phaseNames),
        fc.record({
          reqId: fc.constantFrom('r1', 'constructor', '__proto__'),
          phase: fc.constantFrom(...draftPhases),
          detail: recordShapes(phaseNames),
        }),
      ),
      { maxLength: 5 },
    );
    fc.assert(
      fc.property(phases, fc.constantFrom('c', 'toString', '__proto__'), (events, customer) => {
        let registry = newDraftRequest(emptyRegistry, 'r1', 'c', 0);
        for (const payload of events) {
          const event = normalizeDraftPhase(payload);
          if (event !== undefined) registry = applyDraftPhase(registry, localStorage, event, 1);
        }
        const view = draftView(registry, customer);
        expect(shownTexts([view.notice, view.readyDraft])).toEqual([]);
        expect(Object.keys(registry.byCustomer)).toEqual(['c']);
      }),
      runs,
    );
  });
});

describe('client upgrade', () => {
  it('words every state the shell reports, a version or an error never left blank', () => {
    const upgradeNames = ['state', 'current', 'latest', 'progress', 'error', ...upgradeStates];
    // Versions and errors worded, blank or empty.
    const words = fc.constantFrom('', ' ', '\n', '1.8.0');
    const versions = fc.record(
      { current: words, latest: words, error: words },
      { requiredKeys: [] },
    );
    const payloads = fc.array(
      fc.oneof(
        answerShapes(upgradeNames),
        fc
          .tuple(recordShapes(upgradeNames), fc.constantFrom(...upgradeStates), versions)
          .map(([payload, state, words]) => ({ ...payload, state, ...words })),
      ),
      { maxLength: 4 },
    );
    fc.assert(
      fc.property(payloads, (list) => {
        const upgrade = list.reduce(reduceUpgrade, initialUpgradeState);
        const texts = [
          upgradeButtonLabel(upgrade),
          upgradeProgressText(upgrade),
          upgradeStatusText(upgrade),
          versionLabel(upgrade.current),
          checkOutcome(upgrade)?.text ?? '',
        ];
        // A version or an error of its own may end in "v" or "："; only a bare prefix is a fault.
        const barePrefix = /(沃尼克|升级到|发现新版本) v\s*$|失败：\s*$/;
        expect(texts.filter((text) => printsCode(text) || barePrefix.test(text))).toEqual([]);
      }),
      runs,
    );
  });
});

describe('follow-ups', () => {
  it('reads any entry of the list, the store and the audit rows into a record or skips it', () => {
    fc.assert(
      fc.property(answerShapes(followNames), (entry) => {
        expect(shownTexts(readFollowTodo(entry))).toEqual([]);
        expect(shownTexts(normalizeFollowRecord(entry, 1_700_000_000_000))).toEqual([]);
        const audit = normalizeAuditRow(entry);
        if (audit !== null) expect(typeof audit.status).toBe('string');
      }),
      runs,
    );
  });

  it('lists any answer of the follow-up list as worded rows, each item once', async () => {
    const item = fc.record(
      {
        kind: fc.constantFrom('rejected', 'pay_todo', 'done'),
        // One number mostly, so that the list repeats items.
        bizKey: fc.constantFrom('DG1', 'DG1', ''),
        orderNo: answerShapes([]),
        amountYuan: answerShapes([]),
        changedAt: answerShapes([]),
        customerName: answerShapes([]),
        paymentOverdue: fc.boolean(),
        detail: answerShapes([]),
      },
      { requiredKeys: ['kind', 'bizKey'] },
    );
    const entry = fc.oneof(
      { arbitrary: item, weight: 3 },
      { arbitrary: answerShapes(followNames), weight: 1 },
    );
    const lists = fc.array(entry, { maxLength: 5 }).map((list) => ({ data: { list } }));
    const answers = fc.oneof(
      { arbitrary: answerShapes(followNames), weight: 1 },
      { arbitrary: lists, weight: 3 },
    );
    await fc.assert(
      fc.asyncProperty(answers, async (answer) => {
        const { items } = await fetchFollowTodos({ wxid: 'w' }, async () => answer);
        const noop = () => {};
        const { container } = render(
          <TodoListPane
            items={groupFollowTodos(items)}
            loaded
            loading={false}
            error={null}
            onRefresh={noop}
            onRetry={noop}
            onLocate={noop}
            now={() => 1_700_000_000_000}
          />,
        );
        const rows = container.querySelectorAll('[data-todo-row]');
        expect(printsCode(container.textContent ?? '')).toBe(false);
        cleanup();
        expect(rows.length).toBe(new Set(items.map(todoIdentity)).size);
        expect(rows.length).toBe(items.length);
      }),
      { numRuns: 60 },
    );
  });
});

const briefNames = [
  'identity', 'erp_linked', 'level', 'trend', 'coverage', 'assets', 'alerts', 'notes', 'confirmed',
  'candidates', 'archived', 'finance_data_through', 'data_through', 'as_of', 'current', 'prior',
  'grade', 'tier', 'status', 'note', 'kind', 'id', 'text', 'content', 'state', 'title', 'summary',
  'evidence_fingerprint', 'periods', 'customerId', 'wx_id', 'recharge', 'prepay', 'items',
  'prepay_money', 'orders', 'refunds', 'chat', 'moments', 'count', 'by_type',
  'source', 'source_ref', 'occurred_at', 'unavailable', 'cannot_judge_key', 'months', 'amount',
  'order_count', 'refund_amount', 'type', 'candidate', 'detail', 'message', 'code',
  'conversation_id', 'fact', 'inference', 'suggestion', 'note_candidate', 'done', 'error',
];

describe('customer assistant', () => {
  const localNames = [
    'ok', 'error', 'count', 'fetched_at', 'window_days', 'non_text', 'system_notice_count',
    'duplicate_suspected', 'duplicate_risk', 'duplicate_suspected_count', 'duplicate_count',
    'by_type', 'image', 'text', 'truncated',
  ];

  it('reads any brief into its views', () => {
    fc.assert(
      fc.property(answerShapes(briefNames), fc.boolean(), (brief, linked) => {
        const views = [
          tierView(brief, linked),
          alertItems(brief, {}, linked),
          trendView(isFields(brief) ? brief.trend : brief, linked),
          groupNotes(isFields(brief) ? brief.notes : brief),
          coverageView({ brief, localChatState: null, csWxId: 'cs', erpLinked: linked }),
          identityGate({
            phase: 'bound',
            customer: brief,
            recognizing: false,
            reason: '',
            candidateCount: 0,
          }),
        ];
        const detail = isFields(brief) ? brief.detail : brief;
        const customerData = { detail };
        const linkInput = { brief, customerData, customerLoading: false, detailFailed: false };
        expect(typeof isErpLinked(linkInput)).toBe('boolean');
        expect(shownTexts(views)).toEqual([]);
      }),
      runs,
    );
  });

  it('reads any workstation chat answer into the coverage with texts only', async () => {
    const answers = fc.oneof(
      answerShapes(localNames),
      recordShapes(localNames).map((answer) => ({ ...answer, ok: true })),
    );
    await fc.assert(
      fc.asyncProperty(answers, answerShapes(briefNames), async (answer, brief) => {
        const local = await readLocalChatRecent({
          csWxId: 'cs',
          customerWxId: 'c',
          invokeImpl: async () => answer,
        });
        const view = coverageView({ brief, localChatState: local, csWxId: 'cs', erpLinked: true });
        expect(shownTexts(view)).toEqual([]);
      }),
      runs,
    );
  });

  it('shows any brief, conversation list, chat count and answer body in every view', async () => {
    const listNames = [...briefNames, 'updated_at', 'last_question'];
    // An answer body: frames of any event, or text that is no event stream at all.
    const frame = fc.oneof(
      answerShapes(briefNames).map((event) => `data: ${JSON.stringify(event)}\n\n`),
      fc.constantFrom('<html>登录</html>', '{"detail":"x"}', 'data: oops\n\n', 'event: fact\n'),
    );
    const settle = async () => {
      for (let turn = 0; turn < 5; turn += 1) await new Promise((done) => setTimeout(done, 0));
    };
    await fc.assert(
      fc.asyncProperty(
        answerShapes(briefNames),
        answerShapes(listNames),
        answerShapes(localNames),
        fc.array(frame, { maxLength: 4 }),
        async (brief, conversations, local, body) => {
          const answerOf = (address: string) =>
            address.includes('/conversations') ? conversations : brief;
          const noop = () => {};
          const store = createAssistantStore({
            fetchImpl: async (address) => new Response(JSON.stringify(answerOf(address))),
            streamImpl: async () => new Response(body.join('')),
            invokeImpl: async () => local,
            now: () => 1_700_000_000_000,
            timers: { setTimeout: () => 0, clearTimeout: noop },
            view: {
              ...{ openPane: noop, closePane: noop, showCustomerTab: noop },
              ...{ focusAskInput: noop, notify: noop },
            },
            userName: () => '小李',
          });
          store.setInput({ authed: true, customerWxId: 'wx_a', csWxUin: '7', csWxId: 'svc' });
          store.sendAsk('问');
          await settle();
          const state = store.getSnapshot();
          store.stop();
          const ended = state.turns.map((turn) => turn.done);
          expect([state.briefLoading, state.streaming, ended]).toEqual([false, false, [true]]);
          const actions = {
            ...{ openPane: noop, closePane: noop, switchTool: noop, searchCustomer: noop },
            ...{ retryRecognition: noop, syncCustomer: noop, reloadCustomerData: noop },
            ...{ openWorkbench: noop, openLink: noop },
          };
          const customer = { wx_id: 'wx_a' };
          const props = assistantRootProps({
            ...{ state, store, authed: true, tool: 'order', paneOpen: false, recognizing: false },
            session: { phase: 'identified', customer, reason: '', candidateCount: 0 },
            customerData: { detail: isFields(brief) ? brief.detail : brief },
            customerStatus: { pending: [], failed: [] },
            ...{ customerLoading: false, customerError: '', csWxId: 'svc', csName: '客服' },
            ...{ erpCustomerId: '', levelText: '', syncing: false, followups: [] },
            ...{ draftPhase: null, editingTurnId: '', setEditingTurnId: noop },
            ...{ askInputRef: { current: null }, actions },
          });
          const { container } = render(
            <>
              <AssistantHome {...props.home} />
              <AlertPane {...props.alertPane} />
              <MemoryPane {...props.memoryPane} />
              <ProgressPane {...props.progressPane} />
              <AssetsPane {...props.assetsPane} />
              {props.discoverBar && <DiscoverBar {...props.discoverBar} />}
            </>,
          );
          const shown = container.textContent ?? '';
          cleanup();
          expect(printsCode(shown) ? shown : '').toBe('');
        },
      ),
      { numRuns: 40 },
    );
  });

  it('ends a turn fed any stream of events, with texts only', () => {
    fc.assert(
      fc.property(fc.array(answerShapes(briefNames), { maxLength: 8 }), (events) => {
        const turn = [...events, { type: 'done' }].reduce(applyTurnEvent, newTurn('t', '问'));
        expect(turn.done).toBe(true);
        expect(shownTexts(turn)).toEqual([]);
      }),
      runs,
    );
  });
});

const purchaseNames = [
  'messages', 'items', 'seq', 'message_type', 'role', 'content', 'text', 'source', 'tool_name',
  'tool_call', 'tool_result', 'progress', 'system_seed', 'user', 'card', 'card_type', 'payload',
  'question', 'options', 'label', 'value', 'kind', 'candidates', 'candidate_id', 'order_no',
  'created_at', 'status_label', 'name', 'spec', 'count', 'qty', 'repurchase_candidates',
  'drafts', 'sessionId', 'session_id', 'status', 'providers', 'variants', 'default', 'is_default',
  'supports_images', 'detail', 'message', 'code', 'error', 'preview_result', 'pending_substeps',
  'current_substep_index', 'order_type', 'pay_type', 'remark', 'customer_name', 'address',
  'image', 'filename', 'recognition_result',
];

describe('purchase assistant', () => {
  it('replays any history answer and reads any card, draft list and catalogue', () => {
    fc.assert(
      fc.property(answerShapes(purchaseNames), (answer) => {
        const list = historyList(answer);
        const read = [
          replayPurchaseHistory(list),
          pendingChoiceOf(sortHistory(list)),
          confirmCardPayload(answer),
          readPregenList(answer, true),
          readManualResult(answer),
          readModelCatalogue(answer),
          assistantErrorText(answer),
          choiceText(answer, isFields(answer) ? answer.options : answer),
          repurchaseCandidateList(answer, 1_700_000_000_000),
        ];
        expect(shownTexts(read.slice(0, 1)).concat(shownTexts(read.slice(3)))).toEqual([]);
      }),
      runs,
    );
  });

  it('replays stored messages of any shape into worded timelines', () => {
    const contentNames = [
      'text', 'source', 'tool_name', 'summary', 'success', 'detail', 'filename',
      'recognition_result', 'args', 'result', 'question', 'options',
    ];
    const tools = fc.constantFrom('query_stock', 'ask_kefu_options', 'preview_purchase_form');
    // Reasons worded, blank or empty, where a step keeps them.
    const reasons = fc.constantFrom('', ' ', '\n', '库存不足');
    const outcome = fc.record(
      { success: fc.boolean(), summary: reasons, detail: reasons },
      { requiredKeys: [] },
    );
    const stored = fc.record(
      {
        seq: fc.oneof(fc.nat(9), answerShapes([])),
        message_type: fc.constantFrom(
          'system_seed', 'text', 'progress', 'tool_call', 'tool_result', 'image', 'constructor',
        ),
        role: fc.constantFrom('user', 'assistant', 'toString'),
        tool_name: tools,
        content: fc.oneof(
          answerShapes(contentNames),
          fc
            .tuple(recordShapes(contentNames), tools, outcome)
            .map(([content, name, step]) => ({ ...content, tool_name: name, ...step })),
        ),
      },
      { requiredKeys: ['message_type'] },
    );
    const blank = (text: string | undefined) => text !== undefined && text.trim() === '';
    fc.assert(
      fc.property(fc.array(stored, { maxLength: 6 }), (messages) => {
        const entries = replayPurchaseHistory(messages);
        expect(shownTexts(entries)).toEqual([]);
        const processes = entries.flatMap((entry) =>
          entry.kind === 'process' ? [entry.process] : [],
        );
        const unworded = processes.flatMap((process) => [
          ...(process.failed ? [process.errorTitle] : []),
          ...(process.errorDetail === '' ? [] : [process.errorDetail]),
          ...process.steps.filter((step) => step.status !== 'pending').map((step) => step.summary),
        ]);
        expect(unworded.filter(blank)).toEqual([]);
      }),
      runs,
    );
  });

  const resultNames = [
    'detail', 'data', 'order_no', 'orderNo', 'order_id', 'orderId', 'erp_msg', 'error_code',
    'message', 'error', 'success_tips', 'successTips', 'pay_money', 'payMoney', 'need_pay',
    'need_audit', 'next_action', 'manual_payment_required', 'transfer_pay_fen', 'money_fen',
    'customer_name', 'create_time_str', 'xcx_code', 'tintmoor_code', 'recovery_hint',
    'pay_money_yuan', 'pay_type', 'order_type',
  ];

  it('reads any submission answer into texts of the order result', () => {
    fc.assert(
      fc.property(answerShapes(resultNames), (answer) => {
        const result = orderResultOf(answer);
        const texts = [
          orderRefOf(result, answer),
          refusalText(answer, result, '失败'),
          prepaySuccessText(result),
          manualPaymentText(result),
        ];
        expect(texts.filter(printsCode)).toEqual([]);
        const extra = { customerName: '', wxid: '', shipText: '' };
        const inputs = orderSuccessInputs(result, answer, extra);
        expect(printsCode(String(inputs.orderNo) + String(inputs.customerName))).toBe(false);
      }),
      runs,
    );
  });

  it('shows a created order of any answer on its card with texts only', () => {
    const answers = fc.oneof(
      answerShapes(resultNames),
      recordShapes(resultNames).map((data) => ({ success: true, data })),
    );
    fc.assert(
      fc.property(answers, (answer) => {
        const result = orderResultOf(answer);
        const extra = { customerName: '', wxid: 'w', shipText: '' };
        const inputs = orderSuccessInputs(result, answer, extra);
        const card = { ...inputs, runtime: null } as OrderSuccessCardProps;
        const { container } = render(<OrderSuccessCard {...card} />);
        expect(printsCode(container.textContent ?? '')).toBe(false);
        cleanup();
      }),
      { numRuns: 60 },
    );
  });

  it('builds the order setup from any look-ups and any draft, with text labels only', () => {
    const setupNames = [
      'data', 'orderTypeList', 'orderTypes', 'payTypeList', 'payTypes', 'forwardCompanyList',
      'expressCompanyList', 'defaultPayType', 'transshipmentCode', 'address', 'addressList', 'id',
      'value', 'label', 'name', 'code', 'type', 'title', 'text', 'couponData', 'couponName',
      'couponUid', 'coupon_uid', 'lastUsed', 'isDefault', 'provinceName', 'cityName',
      'areaName', 'detailAddress', 'mobile', 'orderId', 'orderNo', 'order_no', 'remark',
      'order_type', 'pay_type', 'address_id', 'address_display', 'chain_id', 'chain_name',
      'customer_coupons', 'extend_customer_coupon_type', 'forward_company', 'preview_result',
      'temp_order_id', 'selected_temp_order_id', 'pending_substeps', 'sf_flag', 'status',
    ];
    const lookups = fc.record({
      pageInfo: answerShapes(setupNames),
      customer: answerShapes(setupNames),
      chains: answerShapes(setupNames),
      tempOrders: answerShapes(setupNames),
    });
    fc.assert(
      fc.property(lookups, answerShapes(setupNames), (given, draft) => {
        const setup = setupFromLookups(given);
        expect(shownTexts(mergeSetupWithDraft(setup, draft))).toEqual([]);
        expect(shownTexts(setup)).toEqual([]);
      }),
      runs,
    );
  });

  it('shows each repurchase candidate of any shape as a card entry or skips it', () => {
    const candidates = fc.array(answerShapes(purchaseNames), { maxLength: 4 });
    const payloads = fc.oneof(
      answerShapes(purchaseNames),
      fc.record({
        kind: fc.constant('repurchase_candidates'),
        candidates,
        question: answerShapes([]),
      }),
    );
    fc.assert(
      fc.property(payloads, (payload) => {
        const { container } = render(<RepurchaseCandidateCard payload={payload} now={() => 0} />);
        expect(printsCode(container.textContent ?? '')).toBe(false);
        cleanup();
      }),
      { numRuns: 60 },
    );
  });
});

const confirmationNames = [
  'preview_result', 'pending_substeps', 'current_substep_index', 'duplicate_order_guard', 'flow',
  'prepay_recharge', 'recharge', 'target_erp_customer', 'money_fen', 'source_label',
  'pay_time_ms', 'attach_urls', 'temp_change_consume_list', 'tempChangeAuditPrediction',
  'settlement_fen', 'orderChildList', 'productList', 'productName', 'productId', 'count',
  'productPrice', 'totalMoney', 'goodsMoney', 'discountMoney', 'postageMoney', 'productCount',
  'activityList', 'productCategoryName', 'address_id', 'address_display', 'addressDisplay',
  'customer_name', 'order_type', 'pay_type', 'remarks', 'remark', 'quote_remark_candidates',
  'total_money_fen', 'locked_total_fen', 'sf_flag', 'sf_money', 'existing_order_no',
  'existing_amount_yuan', 'existing_status_label', 'resolved', 'kind', 'label', 'value', 'options',
  'steps', 'gift_candidates', 'activity_alternatives', 'selected_gift', 'selected_activity',
  'products', 'product_name', 'name', 'title', 'prompt', 'sf_flag', 'transshipment',
  'temp_change_mapping', 'sf_money',
];

const stepKinds = fc.constantFrom('sf_flag', 'transshipment', 'temp_change_mapping');
const steps = fc.array(
  fc.record(
    {
      kind: stepKinds,
      prompt: answerShapes([]),
      options: fc.array(recordShapes(['label', 'value']), { maxLength: 3 }),
    },
    { requiredKeys: ['kind'] },
  ),
  { minLength: 1, maxLength: 2 },
);
const confirmations = fc.oneof(
  recordShapes(confirmationNames),
  fc
    .tuple(recordShapes(confirmationNames), steps)
    .map(([payload, pending]) => ({ ...payload, pending_substeps: pending })),
);

describe('order confirmation', () => {
  it('shows a card of any payload with texts only', () => {
    fc.assert(
      fc.property(confirmations, (payload) => {
        const noop = () => {};
        const { container } = render(
          <OrderConfirmCard
            payload={payload}
            sessionId="s1"
            submitting={false}
            onSubmit={noop}
            onModify={noop}
            onSubstepAdvance={async () => undefined}
            onQuickAction={noop}
            onOpenLink={noop}
          />,
        );
        expect(printsCode(container.textContent ?? '')).toBe(false);
        cleanup();
      }),
      { numRuns: 40 },
    );
  });
});

// A member that says nothing (absent, blank, a record, a list, a flag) is passed over: no empty
// chip, card or entry, and no label or prefix is left without its word.
describe('entries and labels that say something', () => {
  const silent = fc.constantFrom(undefined, null, '', '  ', {}, [], true);
  const said = (...words: unknown[]) => fc.oneof(silent, fc.constantFrom(...words));
  const someOf = <T,>(record: { [K in keyof T]: fc.Arbitrary<T[K]> }) =>
    fc.record(record, { requiredKeys: [] });
  const blankText = (element: Element) => (element.textContent ?? '').trim() === '';

  it('shows the profile agents and addresses that have words, and only those', () => {
    const word = said('甲', 'wx_k1', '139', '一号路');
    const agent = someOf({ remark_name: word, nickname: word, name: word, wx_id: word });
    const address = someOf({ receiver: word, mobile: word, address: word, is_default: said(1) });
    const lists = fc.record({
      contacts: fc.array(agent, { maxLength: 3 }),
      addresses: fc.array(address, { maxLength: 3 }),
    });
    fc.assert(
      fc.property(lists, (data) => {
        const status = { pending: [], failed: [] };
        const sections = (['belong', 'address'] as const).map((section) => (
          <ProfileSection
            key={section}
            section={section}
            customer={{}}
            data={data}
            status={status}
          />
        ));
        const { container } = render(<>{sections}</>);
        const chips = container.querySelectorAll('[class*="serviceTags"] > span');
        const cards = container.querySelectorAll('[class*="card"]');
        expect([...chips, ...cards].filter(blankText)).toEqual([]);
        cleanup();
      }),
      { numRuns: 40 },
    );
  });

  it('words the duplicate-order question and the name mismatches in full', () => {
    const amount = said('12.5', 88, '￥', ' ¥ ', '约百元');
    const guard = someOf({
      existing_amount_yuan: amount,
      amountYuan: amount,
      existing_amount_fen: said(1250, '0'),
    });
    const name = said('口红', 'P1', 7);
    const mismatch = someOf({ product_id: name, draft_name: name, erp_name: name });
    fc.assert(
      fc.property(guard, fc.array(mismatch, { maxLength: 3 }), (given, mismatches) => {
        const payload = {
          duplicate_order_guard: { existing_order_no: 'DG1', ...given },
          product_name_mismatches: mismatches,
        };
        const shown = duplicateOrderGuard(payload, '林小姐')!;
        expect(shown.existingAmountDisplay).toMatch(/^¥\S|^[^¥\s]/);
        const entries = nameMismatches(payload);
        const words = entries.flatMap((entry) => [entry.productId, entry.draftName, entry.erpName]);
        expect(words.filter((word) => word === '')).toEqual([]);
        expect(mismatchBarText(entries)).not.toMatch(/： /);
      }),
      runs,
    );
  });

  it('names every confirmation step in the strip and in its notice', () => {
    const step = someOf({ kind: said('sf_flag', 'odd') });
    const kinds = fc.array(step, { minLength: 1, maxLength: 3 });
    fc.assert(
      fc.property(kinds, fc.nat(2), (pending, index) => {
        const noop = () => {};
        const payload = { pending_substeps: pending, current_substep_index: index };
        const handlers = { onSubmit: noop, onModify: noop, onQuickAction: noop, onOpenLink: noop };
        const { container } = render(
          <OrderConfirmCard
            payload={payload}
            sessionId="s1"
            submitting={false}
            onSubstepAdvance={async () => undefined}
            {...handlers}
          />,
        );
        const strip = container.querySelectorAll('[class*="confirmSubstepItem"]');
        expect([...strip].filter(blankText)).toEqual([]);
        expect(container.textContent).not.toMatch(/：，/);
        cleanup();
      }),
      { numRuns: 30 },
    );
  });

  it('leaves out a draft time or an order number that is not there', () => {
    const draft = fc.record({
      registry_id: fc.constant('r1'),
      created_at: said('2026-05-01T02:00:00Z'),
    });
    const orderNo = fc.constantFrom('', ' ', 'DG1');
    fc.assert(
      fc.property(draft, orderNo, (given, number) => {
        const noop = () => {};
        const handlers = { onRefresh: noop, onEnter: noop, onIgnore: noop };
        const drafts = [readPregenDraft(given)!];
        const { container } = render(
          <PregenDraftList drafts={drafts} loading={false} error={null} now={0} {...handlers} />,
        );
        const spans = [...container.querySelectorAll('span')];
        expect(spans.filter((span) => span.textContent?.trim() === '生成')).toEqual([]);
        cleanup();
        const runtime = {
          ...{ todos: [], version: 0, store: null, todosLoaded: true },
          ...{ mark: async () => true, onReplenish: null, onResubmit: null },
        };
        const view = orderSuccessView({ orderNo: number, payMoneyYuan: 1 }, runtime);
        expect(view.message).not.toMatch(/^订单\s*(｜|$)/);
      }),
      { numRuns: 30 },
    );
  });
});
