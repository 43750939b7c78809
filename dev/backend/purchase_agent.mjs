// The purchase agent's sessions, kept in memory per server: creation, state, stored messages,
// the order set-up, confirmation steps, submissions (once per confirmation), replenishment drafts,
// transfer screenshots, the end of a session and the sessions drafted before the operator looks.
// The streamed turns are purchase_turns.mjs.
import { randomBytes } from 'node:crypto';
import { orderTime, productOrderRow } from './demo_data.mjs';
import { addPregenDraft } from './follow_routes.mjs';
import { productById, purchasePayload, rechargePayload, yuanText } from './purchase_cards.mjs';
import {
  balanceFen,
  customerName,
  orderAddresses,
  orderProducts,
  remarkCandidates,
} from './purchase_customer.mjs';
import { purchaseTurn } from './purchase_turns.mjs';

const dayMs = 86_400_000;
const answer = (status, body) => ({ status, body });
const refused = (code, message, hint) => ({
  success: false,
  error_code: code,
  erp_msg: message,
  ...(hint ? { recovery_hint: hint } : {}),
});

const numberOrNull = (value) =>
  value === null || value === undefined || value === '' || !Number.isFinite(Number(value))
    ? null
    : Number(value);
const textOrNull = (value) =>
  typeof value === 'string' && value.trim() !== '' ? value.trim() : null;

// "YYYY-MM-DD HH:mm:ss" on the shop's clock (UTC+8).
function shopTime(ms) {
  return new Date(ms + 8 * 3_600_000).toISOString().slice(0, 19).replace('T', ' ');
}

function freshSetup() {
  return {
    order_type: 700,
    pay_type: 5,
    address_id: null,
    address_display: null,
    customer_coupons: [],
    extend_customer_coupon_type: null,
    temp_save_flag: false,
    invoice_flag: false,
    sf_flag: false,
    chain_id: null,
    forward_company: null,
  };
}

// `log` takes the line the backend writes for each submission.
export class PurchaseAgent {
  constructor(world, clock = Date.now, log = console.log) {
    this.world = world;
    this.now = clock;
    this.log = log;
    this.sessions = new Map();
    this.orders = [];
  }

  create(body) {
    const wxId = textOrNull(body.customer_wx_id);
    if (!wxId) return answer(400, { detail: '缺少客户微信 ID' });
    const customer = this.world.byWxId(wxId);
    if (!customer) return answer(404, { detail: '未找到该客户' });
    if (!customer.erp) return answer(422, { detail: '该客户尚未映射 ERP 档案，无法创建代购会话' });
    const erpId = body.customer_erp_id;
    if (erpId !== undefined && String(erpId) !== String(customer.erp.detail.customerId)) {
      return answer(400, { detail: '客户与 ERP 档案不一致' });
    }
    if (body.force_new !== true) {
      const open = [...this.sessions.values()].findLast(
        (session) =>
          session.customerWxId === wxId && session.status === 'active' && !session.drafted,
      );
      if (open) return answer(200, { session_id: open.id, created: false });
    }
    const session = this.open(customer, `ps_${randomBytes(8).toString('hex')}`);
    return answer(200, { session_id: session.id, created: true, session_status: 'active' });
  }

  // A session the agent worked through before the operator looked: the ask as the operator's
  // message and the turn it gave, whose draft waits for review. Starting a purchase leaves it be.
  draft({ sessionId, customerWxId, ask }) {
    const session = this.open(this.world.byWxId(customerWxId), sessionId);
    session.drafted = true;
    for (const _event of purchaseTurn(this, session, { text: ask }));
  }

  open(customer, id) {
    const session = {
      id,
      customerWxId: customer.wx_id,
      customer,
      status: 'active',
      draftStatus: 'drafting',
      messages: [],
      seq: 0,
      setup: freshSetup(),
      order: null,
      guard: null,
      pendingChoice: null,
      seeded: false,
      screenshots: [],
      memories: [],
      candidates: null,
    };
    this.sessions.set(session.id, session);
    this.record(session, 'system', 'media_seed', { text: '最近聊天素材已载入' });
    return session;
  }

  session(id) {
    return this.sessions.get(id) ?? null;
  }

  record(session, role, messageType, content) {
    const message = {
      seq: ++session.seq,
      role,
      message_type: messageType,
      content,
      created_at: this.now(),
    };
    if (content && typeof content === 'object' && content.tool_name) {
      message.tool_name = content.tool_name;
    }
    session.messages.push(message);
    return message;
  }

  messages(session, sinceSeq) {
    const since = Number.isFinite(sinceSeq) && sinceSeq > 0 ? sinceSeq : 0;
    return { messages: session.messages.filter((message) => message.seq > since) };
  }

  terminal(session) {
    return session.status !== 'active' || ['submitted', 'cancelled'].includes(session.draftStatus);
  }

  customerView(session) {
    return {
      name: customerName(session.customer),
      balanceFen: balanceFen(session.customer),
      remarkCandidates: remarkCandidates(session.customer),
    };
  }

  address(session) {
    const addresses = orderAddresses(session.customer);
    const chosen = session.setup.address_id;
    const row =
      chosen === null
        ? (addresses.find((candidate) => candidate.lastUsed) ?? addresses[0])
        : addresses.find((candidate) => candidate.id === chosen);
    if (!row) return null;
    const display = chosen === null ? null : session.setup.address_display;
    return { id: row.id, display: display ?? `${row.name} ${row.mobile} ${row.address}` };
  }

  // The confirmation payload of the session's order, or null while there is none to show.
  card(session) {
    const { order } = session;
    if (!order) return null;
    const customer = this.customerView(session);
    if (order.kind === 'recharge') {
      return order.stage === 'preview'
        ? rechargePayload({ sessionId: session.id, order, customer })
        : null;
    }
    return purchasePayload({
      sessionId: session.id,
      order,
      setup: session.setup,
      customer,
      address: this.address(session),
    });
  }

  // The order of this customer created within the last day, which a new one may duplicate.
  recentOrder(customerWxId) {
    const since = this.now() - dayMs;
    return this.orders.findLast(
      (order) => order.customerWxId === customerWxId && order.createdAt >= since,
    );
  }

  state(session) {
    const card = this.card(session);
    return {
      session_id: session.id,
      session_status: session.status,
      draft_status: session.draftStatus,
      customer_wx_id: session.customerWxId,
      customer_erp_id: session.customer.erp.detail.customerId,
      ...session.setup,
      chain_name: null,
      ...(card && session.draftStatus !== 'cancelled'
        ? {
            order_confirm_card: card,
            pending_substeps: card.pending_substeps ?? [],
            current_substep_index: card.current_substep_index ?? 0,
          }
        : {}),
      ...(card && session.guard ? { duplicate_order_guard: session.guard } : {}),
    };
  }

  saveSetup(session, body) {
    if (this.terminal(session)) return answer(409, { detail: '会话已结束，无法修改基础设置' });
    const orderType = numberOrNull(body.order_type);
    const payType = numberOrNull(body.pay_type);
    if (orderType === null || payType === null) {
      return answer(400, { detail: '订单类型或支付方式无效' });
    }
    session.setup = {
      order_type: orderType,
      pay_type: payType,
      address_id: numberOrNull(body.address_id),
      address_display: textOrNull(body.address_display),
      customer_coupons: Array.isArray(body.customer_coupons)
        ? body.customer_coupons.map(String)
        : [],
      extend_customer_coupon_type: numberOrNull(body.extend_customer_coupon_type),
      temp_save_flag: body.temp_save_flag === true,
      invoice_flag: body.invoice_flag === true,
      sf_flag: body.sf_flag === true,
      chain_id: numberOrNull(body.chain_id),
      forward_company: textOrNull(body.forward_company),
    };
    return answer(200, this.state(session));
  }

  advance(session, body) {
    if (this.terminal(session)) return answer(409, { detail: '会话已结束' });
    const card = this.card(session);
    const steps = card?.pending_substeps ?? [];
    const step = steps[card?.current_substep_index ?? 0];
    if (!step) return answer(400, { detail: '没有待确认的步骤' });
    if (body.substep_id !== step.substep_id) {
      return answer(409, { detail: '确认步骤已变化，请刷新后重试' });
    }
    if (step.kind === 'final_submit') return answer(400, { detail: '最后一步请直接提交订单' });
    const yes = body.selected_value === true || body.selected_value === 'true';
    const { order } = session;
    if (step.kind === 'temp_change_mapping' && !yes) {
      order.exchange = null;
      order.answeredSteps = 0;
    } else {
      if (step.kind === 'sf_flag') order.sfByCustomer = yes;
      order.answeredSteps = card.current_substep_index + 1;
    }
    const next = this.card(session);
    return answer(200, {
      pending_substeps: next.pending_substeps,
      current_substep_index: next.current_substep_index,
      order_confirm_card: next,
    });
  }

  // One submission per confirmation: a second one is refused with 409. The card is the one the
  // submission was sent for, when given.
  submit(session, tool, body, card = this.card(session)) {
    if (session.status !== 'active') return answer(409, { detail: '会话已关闭，无法提交' });
    if (session.draftStatus === 'submitted') {
      return answer(409, {
        detail: '该确认单已提交，请勿重复提交',
        order_no: session.result?.order_no,
      });
    }
    if (session.draftStatus === 'cancelled') return answer(409, { detail: '会话已取消，无法提交' });
    if (!card) return answer(400, { detail: '还没有可提交的确认单' });
    const recharge = card.flow === 'prepay_recharge';
    if ((tool === 'submit_prepay_recharge') !== recharge) {
      return answer(400, { detail: '确认单类型与提交方式不符' });
    }
    const amount = Number(recharge ? body.confirmed_money_fen : body.confirmed_total_money_fen);
    if (!Number.isInteger(amount) || amount < 0) return answer(400, { detail: '确认金额无效' });
    return recharge
      ? this.submitRecharge(session, card, amount)
      : this.submitPurchase(session, card, amount, body);
  }

  submitPurchase(session, card, amount, body) {
    const step = card.pending_substeps[card.current_substep_index];
    if (step && step.kind !== 'final_submit') {
      return answer(400, { detail: '还有未完成的确认步骤' });
    }
    if (card.missing_address) return answer(200, refused('address_missing', '收货地址缺失'));
    if (session.guard && !session.guard.resolved) {
      const message = '24 小时内已有订单，请先确认改原单还是另开新单';
      return answer(200, refused('duplicate_order', message));
    }
    const exchange = Boolean(card.temp_change_consume_list);
    if (exchange && !textOrNull(body.confirmed_remarks)) {
      // The ERP's audit of an exchange needs the operator's account of it.
      session.order.needsRemark = true;
      return answer(
        200,
        refused(
          'remark_required',
          '换货订单需填写客服备注',
          '请向客服询问客户的换货说明原文，写入订单备注后重新生成确认卡',
        ),
      );
    }
    if (!exchange && amount !== card.total_money_fen) {
      return answer(
        200,
        refused(
          'amount_mismatch',
          `确认金额 ¥${yuanText(amount)} 与核算金额 ¥${yuanText(card.total_money_fen)} 不一致`,
          '请按当前商品与活动重新核算订单金额，并生成新的确认卡',
        ),
      );
    }
    const now = this.now();
    const serial = this.orders.length + 1;
    const shortfall = card.preview_result._prepay_balance_check?.shortfall_fen ?? 0;
    const payType = card.pay_type;
    const day = shopTime(now).slice(0, 10).replaceAll('-', '');
    const result = {
      order_no: `DG${day}${String(serial).padStart(4, '0')}`,
      order_id: 5_800_000 + serial,
      pay_money_yuan: yuanText(amount),
      pay_money: String(amount),
      customer_name: card.target_erp_customer,
      create_time_str: shopTime(now),
      pay_type: payType,
      order_type: card.order_type,
      need_pay: payType === 5 || shortfall > 0,
      need_audit: card.order_type !== 700 || exchange || Boolean(body.confirmed_remarks),
      ...(shortfall > 0
        ? { next_action: 'manual_payment_required', transfer_pay_fen: shortfall }
        : {}),
      ...(session.order.replenishOf
        ? { replenish_source_order_no: session.order.replenishOf }
        : {}),
    };
    this.orders.push({
      customerWxId: session.customerWxId,
      orderNo: result.order_no,
      orderId: result.order_id,
      amountFen: amount,
      items: session.order.items,
      createdAt: now,
    });
    this.listInErp(session, result, textOrNull(body.confirmed_remarks), now);
    return this.accepted(session, 'submit_purchase_form', result, `订单已提交：${result.order_no}`);
  }

  // The ERP lists a new order first among its customer's orders.
  listInErp(session, result, remark, now) {
    const items = session.order.items.map(({ productId, count }) => [
      productById(productId).name,
      count,
    ]);
    const row = productOrderRow({
      id: result.order_id,
      orderNo: result.order_no,
      amountYuan: result.pay_money_yuan,
      createdAt: Math.floor(now / 1000),
      status: result.need_audit ? '待审核' : result.need_pay ? '待付款' : '待发货',
      items,
      remark: remark ?? session.order.remark,
    });
    session.customer.erp.orders.product.unshift(row);
  }

  submitRecharge(session, card, amount) {
    if (amount !== card.total_money_fen) {
      return answer(
        200,
        refused(
          'amount_mismatch',
          `确认金额 ¥${yuanText(amount)} 与充值金额 ¥${yuanText(card.total_money_fen)} 不一致`,
          '请与客服确认充值金额，并生成新的充值确认单',
        ),
      );
    }
    const result = { total_money_fen: amount, need_audit: true };
    return this.accepted(session, 'submit_prepay_recharge', result, '充值申请已提交');
  }

  accepted(session, tool, result, summary) {
    session.draftStatus = 'submitted';
    session.result = result;
    const what = result.order_no
      ? `order ${result.order_no}`
      : `prepay recharge of ${yuanText(result.total_money_fen)} yuan`;
    const customer = `${session.customerWxId} (${customerName(session.customer)})`;
    this.log(`submitted ${what}: session ${session.id}, customer ${customer}`);
    // The history keeps the result, for a page that missed the answer.
    this.record(session, 'assistant', 'tool_result', {
      tool_name: tool,
      success: true,
      summary,
      result,
    });
    return answer(200, { success: true, data: result });
  }

  // The customer's latest orders whose products the shop still sells, offered to choose from.
  offerCandidates(session) {
    const orders = session.customer.erp.orders.product
      .filter((order) => orderProducts(order).items.length > 0)
      .slice(0, 3);
    if (orders.length === 0) return null;
    session.candidates = orders;
    return {
      session_id: session.id,
      question: '识别到复购意图，请确认是哪一单',
      expires_at: new Date(this.now() + 30 * 60_000).toISOString(),
      candidates: orders.map((order) => ({
        candidate_id: order.orderNo,
        order_no: order.orderNo,
        created_at: orderTime(order) * 1000,
        status_label: order.orderStatusMsg,
        items: order.detail.childOrderInfoList
          .flatMap((child) => child.productInfoVoList)
          .map((row) => ({ name: row.productName, count: row.count })),
      })),
    };
  }

  // The operator's choice: a draft of this session from that order, listed as a ready draft.
  selectCandidate(session, body) {
    if (this.terminal(session) || !session.candidates) {
      return answer(409, { detail: '该候选已失效，请重新生成' });
    }
    const chosen = session.candidates.find((order) => order.orderNo === body.candidate_id);
    if (!chosen) return answer(400, { detail: '未知的候选订单' });
    session.candidates = null;
    session.order = { kind: 'purchase', items: orderProducts(chosen).items, exchange: null };
    session.draftStatus = 'pending_confirm';
    this.record(session, 'assistant', 'tool_result', {
      tool_name: 'select_repurchase_candidate',
      success: true,
      summary: `已按订单 ${chosen.orderNo} 生成草稿`,
    });
    addPregenDraft(this.world, {
      session_id: session.id,
      customer_wx_id: session.customerWxId,
      customer_erp_id: String(session.customer.erp.detail.customerId),
      signal_rule: '复购',
      signal_summary: `按订单 ${chosen.orderNo} 复购`,
      trigger: 'repurchase',
      session_title: `复购：${chosen.orderNo}`,
    });
    return answer(200, { success: true, session_id: session.id });
  }

  // A new draft from an earlier order: the products the shop still sells, in the target type.
  replenish(session, body) {
    if (this.terminal(session)) return answer(409, { detail: '会话已结束' });
    const targetType = numberOrNull(body.target_order_type);
    if (targetType === null) return answer(400, { detail: '目标订单类型无效' });
    const source = this.sourceOrder(session, body);
    if (!source) return answer(200, refused('source_order_not_found', '未找到原订单'));
    if (source.items.length === 0) {
      return answer(200, refused('no_available_products', '原订单商品均已下架，无法生成补单草稿'));
    }
    session.setup.order_type = targetType;
    session.order = { kind: 'purchase', items: source.items, replenishOf: source.orderNo };
    session.draftStatus = 'pending_confirm';
    this.record(session, 'assistant', 'tool_result', {
      tool_name: 'copy_order_as_replenish',
      success: true,
      summary: `已按订单 ${source.orderNo} 生成补单草稿`,
    });
    return answer(200, {
      success: true,
      data: {
        replenish: { source_order_no: source.orderNo, unavailable_products: source.unavailable },
      },
    });
  }

  sourceOrder(session, body) {
    const id = numberOrNull(body.source_order_id);
    const no = textOrNull(body.source_order_no);
    const created = this.orders.find((order) =>
      id !== null ? order.orderId === id : order.orderNo === no,
    );
    if (created) return { orderNo: created.orderNo, items: created.items, unavailable: [] };
    const erpOrder = session.customer.erp.orders.product.find((order) => order.orderNo === no);
    return erpOrder ? { orderNo: erpOrder.orderNo, ...orderProducts(erpOrder) } : null;
  }

  // Stores the transfer screenshots; their addresses go into the recharge form.
  addScreenshots(session, files) {
    const uploaded = files.map((file) => {
      session.screenshots.push(file);
      const index = session.screenshots.length;
      return {
        name: file.name,
        url: `/ai-api/v1/purchase/v1/sessions/${session.id}/prepay-screenshots/${index}`,
      };
    });
    if (session.order?.kind === 'recharge') {
      session.order.screenshots = [...session.order.screenshots, ...uploaded.map((u) => u.url)];
      session.order.payTimeMs ??= this.now();
    }
    return uploaded;
  }

  end(session) {
    session.status = 'closed';
  }
}
