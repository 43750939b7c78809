// The confirmation payloads the purchase agent shows: a purchase priced as the ERP's preview
// would price it (category groups, activities, gifts, postage, exchange settlement, steps still
// to confirm), and a prepay recharge. Every payload is derived from the session's order and
// setup, so a changed setup or a changed choice simply gives the next payload.
import {
  categories,
  comboActivity,
  freePostageFromFen,
  giftThresholdFen,
  gifts,
  paintActivities,
  postageFen,
  products,
  sfMoneyFen,
} from './purchase_demo_data.mjs';

const paintCategory = 501;

export const productById = (id) => products.find((product) => product.id === id);

export function yuanText(fen) {
  return (fen / 100).toFixed(2);
}

function paintDiscount(activity, group) {
  if (!activity || activity.is_none) return 0;
  if (activity.threshold !== undefined) {
    return group.totalBeforeMoney >= activity.threshold ? activity.off : 0;
  }
  if (group.productCount < 2) return 0;
  const cheapest = Math.min(...group.productList.map((row) => row.productPrice));
  return Math.round((cheapest * activity.secondItemPercent) / 100);
}

// The paint activities this order qualifies for, the best one first chosen.
function paintChoice(group, chosenLabel) {
  if (!group) return { alternatives: [], selected: null };
  const qualifying = paintActivities.filter(
    (activity) => activity.is_none || paintDiscount(activity, group) > 0,
  );
  if (qualifying.length === 1) return { alternatives: [], selected: null };
  const best = qualifying
    .filter((activity) => !activity.is_none)
    .sort((a, b) => paintDiscount(b, group) - paintDiscount(a, group))[0];
  const selected = qualifying.find((activity) => activity.label === chosenLabel) ?? best;
  return { alternatives: qualifying, selected };
}

function groupsOf(items) {
  const groups = new Map();
  for (const { productId, count } of items) {
    const product = productById(productId);
    if (!product) continue;
    const group = groups.get(product.category) ?? {
      productCategoryId: product.category,
      productCategoryName: categories[product.category],
      productList: [],
    };
    group.productList.push({
      productId: product.id,
      productNo: product.no,
      productName: product.name,
      count,
      discountCount: 0,
      productPrice: product.priceFen,
      productMoney: product.priceFen * count,
    });
    groups.set(product.category, group);
  }
  return [...groups.values()].map((group) => ({
    ...group,
    productCount: group.productList.reduce((sum, row) => sum + row.count, 0),
    totalBeforeMoney: group.productList.reduce((sum, row) => sum + row.productMoney, 0),
  }));
}

function giftChoice(goodsFen, chosen) {
  if (goodsFen < giftThresholdFen) return { candidates: [], gift: null };
  const named = gifts.filter((gift) => !gift.is_none);
  const gift =
    chosen === 'none' ? null : (named.find((g) => g.product_name === chosen) ?? named[0]);
  const candidates = gifts.map((candidate) => ({
    ...candidate,
    selected: gift ? candidate === gift : Boolean(candidate.is_none),
  }));
  return { candidates, gift };
}

// Prices the items as the ERP preview does: per category its activities and discount, one gift
// above the threshold, postage below the free-postage line.
function priceOrder(items, { activity, gift } = {}) {
  const groups = groupsOf(items);
  const paint = paintChoice(
    groups.find((group) => group.productCategoryId === paintCategory),
    activity,
  );
  const combo = comboActivity.categories.every((id) =>
    groups.some((group) => group.productCategoryId === id),
  );
  const priced = groups.map((group) => {
    let discountMoney = 0;
    const activityList = [];
    if (group.productCategoryId === paintCategory && paint.selected && !paint.selected.is_none) {
      discountMoney = paintDiscount(paint.selected, group);
      activityList.push(paint.selected.label);
    }
    if (combo && comboActivity.categories.includes(group.productCategoryId)) {
      discountMoney = Math.round((group.totalBeforeMoney * comboActivity.percent) / 100);
      activityList.push(comboActivity.label);
    }
    const totalMoney = group.totalBeforeMoney - discountMoney;
    return { ...group, discountMoney, postageMoney: 0, totalMoney, activityList };
  });
  const goodsMoney = priced.reduce((sum, group) => sum + group.totalBeforeMoney, 0);
  const discountMoney = priced.reduce((sum, group) => sum + group.discountMoney, 0);
  const choice = giftChoice(goodsMoney, gift);
  if (choice.gift && priced.length > 0) {
    const { product_id: productId, product_name: productName, count } = choice.gift;
    const first = priced[0];
    first.productList = [
      ...first.productList,
      { productId, productName, count, discountCount: count, productPrice: 0, productMoney: 0 },
    ];
    first.productCount += count;
  }
  const postageMoney = goodsMoney - discountMoney >= freePostageFromFen ? 0 : postageFen;
  return {
    groups: priced,
    productCount: priced.reduce((sum, group) => sum + group.productCount, 0),
    goodsMoney,
    discountMoney,
    postageMoney,
    totalMoney: goodsMoney - discountMoney + postageMoney,
    activityAlternatives: paint.alternatives.map(({ activity_id, label, is_none }) => ({
      activity_id,
      label,
      ...(is_none ? { is_none } : {}),
    })),
    selectedActivity: paint.selected?.label ?? null,
    giftCandidates: choice.candidates,
    selectedGift: choice.gift?.product_name ?? null,
  };
}

function orderItemsOf(groups) {
  return groups.map((group) => ({
    product_category_id: group.productCategoryId,
    product_category_name: group.productCategoryName,
    products: group.productList.map((row) => ({
      product_id: row.productId,
      product_no: row.productNo,
      product_name: row.productName,
      buy_count: row.count - row.discountCount,
      give_count: row.discountCount,
      unit_price_fen: row.productPrice,
    })),
  }));
}

function consumeGroups(tempOrder) {
  const rows = tempOrder.products.map((row) => ({
    ...row,
    productMoney: row.productPrice * row.count,
  }));
  return [
    {
      product_category_id: tempOrder.order_no,
      product_category_name: `暂存单 ${tempOrder.order_no}`,
      products: rows,
      totalMoney: rows.reduce((sum, row) => sum + row.productMoney, 0),
    },
  ];
}

// The steps the operator still confirms before the order can go: the exchange mapping, the SF
// freight question, and then the submission itself.
function substepsOf(order, setup) {
  const steps = [];
  if (order.exchange) {
    steps.push({
      substep_id: 'temp_change_mapping-1',
      kind: 'temp_change_mapping',
      consume_summary: consumeGroups(order.exchange),
    });
  }
  if (setup.sf_flag === true && Number(setup.order_type) === 700) {
    steps.push({
      substep_id: 'sf_flag-1',
      kind: 'sf_flag',
      options: [
        { label: '是，客户付', value: true },
        { label: '否，公司付', value: false },
        { label: 'sf_money', value: sfMoneyFen },
      ],
    });
  }
  if (steps.length === 0) return [];
  return [...steps, { substep_id: 'final_submit-1', kind: 'final_submit' }];
}

// customer: {name, balanceFen, remarkCandidates}; address: {id, display} or null.
export function purchasePayload({ sessionId, order, setup, customer, address }) {
  const price = priceOrder(order.items, order);
  const steps = substepsOf(order, setup);
  const answered = Math.min(order.answeredSteps ?? 0, Math.max(steps.length - 1, 0));
  const preview = {
    orderType: Number(setup.order_type),
    payType: Number(setup.pay_type),
    customerName: customer.name,
    productCount: price.productCount,
    goodsMoney: price.goodsMoney,
    discountMoney: price.discountMoney,
    postageMoney: price.postageMoney,
    totalMoney: price.totalMoney,
    orderChildList: price.groups,
  };
  if (order.sfByCustomer) {
    preview.needSf = true;
    preview.sfMoney = sfMoneyFen;
  }
  if (Number(setup.pay_type) === 4 && price.totalMoney > customer.balanceFen) {
    preview._prepay_balance_check = {
      balance_fen: customer.balanceFen,
      shortfall_fen: price.totalMoney - customer.balanceFen,
    };
  }
  const payload = {
    session_id: sessionId,
    flow: 'purchase',
    order_type: Number(setup.order_type),
    pay_type: Number(setup.pay_type),
    target_erp_customer: customer.name,
    address_id: address?.id ?? null,
    address_display: address?.display ?? '',
    missing_address: !address,
    total_money_fen: price.totalMoney,
    order_items: orderItemsOf(price.groups),
    preview_result: preview,
    remarks: order.remark ?? '',
    remark_candidates: customer.remarkCandidates,
    activity_alternatives: price.activityAlternatives,
    selected_activity: price.selectedActivity,
    gift_candidates: price.giftCandidates,
    selected_gift: price.selectedGift,
    temp_save_flag: setup.temp_save_flag === true,
    pending_substeps: steps,
    current_substep_index: answered,
  };
  if (order.exchange) {
    const consumed = consumeGroups(order.exchange);
    const before = consumed.reduce((sum, group) => sum + group.totalMoney, 0);
    payload.temp_change_consume_list = consumed;
    preview.tempChangeAuditPrediction = {
      before_money_fen: before,
      after_money_fen: price.goodsMoney,
      settlement_fen: Math.max(price.goodsMoney - before, 0),
    };
  }
  if (order.sfByCustomer) {
    payload.need_sf = true;
    payload.sf_money_fen = sfMoneyFen;
  }
  return payload;
}

export function rechargePayload({ sessionId, order, customer }) {
  return {
    session_id: sessionId,
    flow: 'prepay_recharge',
    card_type: 'prepay_recharge_preview',
    title: '预存款充值确认单',
    target_erp_customer: customer.name,
    total_money_fen: order.moneyFen,
    prepay_recharge: {
      money_fen: order.moneyFen,
      source_label: '客户转账',
      pay_way_label: '银行转账',
      pay_time_ms: order.payTimeMs,
      remark: order.remark ?? '',
      attach_urls: order.screenshots,
    },
    missing_pay_time: false,
  };
}
