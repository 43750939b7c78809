// Payloads as the purchase backend sends them, one per card the browser suite shows.
import { createFollowStore } from '../../src/follow/followStore';
import type { FollowRuntime } from '../../src/followups/followRuntime';
import { readFollowTodo, type FollowTodo } from '../../src/followups/followTodo';
import {
  createProcess,
  processFail,
  processStartStep,
  processStepResult,
} from '../../src/cards/timeline/processState';

const lipstick = {
  productCategoryId: 'c1',
  productCategoryName: '彩妆',
  activityList: [{ activityName: '满 300 减 30' }],
  totalMoney: 26800,
  productList: [
    {
      productId: 'p1',
      productName: '丝绒口红 02 豆沙',
      count: 2,
      productPrice: 9900,
      discountCount: 0,
    },
    { productId: 'p2', productName: '唇釉小样', count: 1, productPrice: 0, discountCount: 1 },
  ],
};
const cream = {
  productCategoryId: 'c2',
  productCategoryName: '护肤',
  activityList: [],
  totalMoney: 17000,
  productList: [{ productId: 'p3', productName: '修护面霜 50ml', count: 1, productPrice: 17000 }],
};
const preview = {
  customerName: '林晓雨-老客户',
  address_display: '浙江省杭州市西湖区文三路 188 号 3 幢 502 室 林晓雨 138****6620',
  totalMoney: 41800,
  discountMoney: 3000,
  postageMoney: 0,
  goodsMoney: 44800,
  productCount: 4,
  needSf: true,
  sfMoney: 2300,
  orderChildList: [lipstick, cream],
};

export const activityOrder = {
  session_id: 'ps-1001',
  order_type: 700,
  pay_type: 6,
  address_id: 3301,
  preview_result: preview,
  remarks: '口红要 02 豆沙色',
  remark_candidates: ['还是上次那个豆沙色，两支'],
  product_name_mismatches: [
    { product_id: 'p1', draft_name: '口红 02', erp_name: '丝绒口红 02 豆沙' },
  ],
  activity_alternatives: [
    { label: '满 300 减 30', value: 'a1', selected: true },
    { label: '不参加活动', value: 'none' },
  ],
  gift_candidates: [{ label: '化妆包', value: 'g1', count: 1 }],
  prepay_balance_check: { balance_fen: 12000, shortfall_fen: 29800 },
};

export const exchangeOrder = {
  session_id: 'ps-1002',
  order_type: 700,
  pay_type: 5,
  remarks: '换成 05 色号',
  temp_change_consume_list: [
    {
      product_category_name: '暂存单 ZC0415',
      products: [
        { product_name: '丝绒口红 01 正红', product_no: 'KH-01', count: 2, productPrice: 9900 },
      ],
    },
  ],
  preview_result: {
    customerName: '王建国（杭州）',
    address_display: '浙江省杭州市拱墅区湖墅南路 66 号',
    orderChildList: [
      {
        productCategoryName: '彩妆',
        productList: [
          { productId: 'p5', productName: '丝绒口红 05 枫叶', count: 2, productPrice: 9900 },
        ],
      },
    ],
    tempChangeAuditPrediction: {
      settlement_fen: 0,
      before_money_fen: 19800,
      after_money_fen: 19800,
    },
  },
};

export const guardedOrder = {
  ...activityOrder,
  session_id: 'ps-1003',
  duplicate_order_guard: {
    existing_order_no: 'DG202612130009',
    existing_order_id: '880009',
    status: 'paid',
    existing_amount_yuan: 418,
  },
};

export const addresslessOrder = {
  session_id: 'ps-1004',
  order_type: 700,
  pay_type: 6,
  address_id: null,
  total_money_fen: 17000,
  preview_result: { ...preview, address_display: '', orderChildList: [cream], totalMoney: 17000 },
};

export const sfStep = {
  ...activityOrder,
  pending_substeps: [
    { substep_id: 's1', kind: 'transshipment' },
    { substep_id: 's2', kind: 'sf_flag', options: [{ label: 'sf_money', value: 2300 }] },
    { substep_id: 's3', kind: 'final_submit' },
  ],
  current_substep_index: 1,
};

// The last step of a long order: twelve product rows below the step strip.
const shelf = {
  productCategoryId: 'c3',
  productCategoryName: '彩妆',
  activityList: [],
  totalMoney: 118800,
  productList: Array.from({ length: 12 }, (_, index) => ({
    productId: `p${index + 10}`,
    productName: `丝绒口红 ${String(index + 1).padStart(2, '0')} 色`,
    count: 1,
    productPrice: 9900,
  })),
};
export const finalStep = {
  ...sfStep,
  preview_result: { ...preview, orderChildList: [shelf], totalMoney: 118800, productCount: 12 },
  current_substep_index: 2,
};

export const rechargeOrder = {
  session_id: 'ps-1005',
  flow: 'prepay_recharge',
  target_erp_customer: '林小宇',
  prepay_recharge: {
    money_fen: 200000,
    source_label: '老客户转介绍',
    pay_way_label: '银行转账',
    pay_time_ms: Date.UTC(2026, 11, 12, 6, 30),
    remark: '年底囤货',
    attach_urls: ['https://img.example.invalid/transfer-1.png', 'javascript:alert(1)'],
  },
};

export const candidatePayload = {
  session_id: 'ps-1006',
  question: '识别到复购意图，请确认是哪一单',
  candidates: [
    {
      candidate_id: 'rc-1',
      order_no: 'DG202611280031',
      created_at: Date.now() - 3 * 86_400_000,
      status_label: '已签收',
      items: [
        { name: '丝绒口红', spec: '02 豆沙', count: 2 },
        { name: '修护面霜', spec: '50ml', count: 1 },
      ],
    },
    {
      candidate_id: 'rc-2',
      order_no: 'DG202610090012',
      label: '国庆那单',
      created_at: Date.now() - 60 * 86_400_000,
    },
  ],
};

const start = Date.now() - 8_000;
const opened = processStepResult(
  processStartStep(createProcess(start), 'open_purchase_form', start),
  {
    toolName: 'open_purchase_form',
  },
);
export const runningProcess = processStartStep(opened, 'update_purchase_form', start + 3_000);
export const failedProcess = processFail(
  processStepResult(runningProcess, {
    toolName: 'update_purchase_form',
    success: false,
    summary: '收货地址未找到',
    detail: { code: 'ADDRESS_NOT_FOUND', customer: '100238' },
  }),
  { title: '收货地址未找到' },
);

function memoryStorage(): Storage {
  const items = new Map<string, string>();
  return {
    get length() {
      return items.size;
    },
    clear: () => items.clear(),
    getItem: (key) => items.get(key) ?? null,
    key: (index) => [...items.keys()][index] ?? null,
    removeItem: (key) => void items.delete(key),
    setItem: (key, value) => void items.set(key, value),
  };
}

// A submitted order, approved, whose payment message is still to send.
export function successRuntime(): FollowRuntime {
  const store = createFollowStore({ operatorKey: 'wxid_kefu01demo', storage: memoryStorage() });
  store.upsertFromSubmit({
    orderNo: 'DG202612130021',
    orderId: '880021',
    customerName: '林小宇',
    customerWxId: 'wxid_5lxy0303demo',
    amountYuan: 1234.5,
    orderType: 700,
    payType: 5,
    needAudit: true,
    auditStatus: 'approved',
    shipText: '浙江省杭州市余杭区五常大道 1 号',
  });
  const todo = readFollowTodo({
    kind: 'pay_todo',
    bizKey: 'DG202612130021',
    orderNo: 'DG202612130021',
    customerName: '林小宇',
  }) as FollowTodo;
  return {
    store,
    todos: [todo],
    version: 1,
    mark: async () => true,
    onReplenish: null,
    onResubmit: null,
    todosLoaded: true,
  };
}
