// The purchase agent's streamed turns: from the operator's words (or pictures) it picks what to
// do and yields the turn's events one by one (thinking, progress, tool steps, answer text, cards,
// done), recording in the session's history what the agent keeps of them. A turn is a generator,
// so the server paces it and the session changes as the stream goes.
import { productById, yuanText } from './purchase_cards.mjs';
import { customerName } from './purchase_customer.mjs';
import { products, suggestedProducts, tempSavedOrders } from './purchase_demo_data.mjs';

const chineseDigits = {
  ...Object.fromEntries([...'一二三四五六七八九十'].map((digit, index) => [digit, index + 1])),
  两: 2,
};
const units = '盒套支瓶个张件份本把包';
const countPattern = new RegExp(`(\\d+|[一二两三四五六七八九十])\\s*[${units}]|[x×*]\\s*(\\d+)`);

// The products named in a text, each with the count said in its clause (1 when none).
function namedItems(text) {
  const items = [];
  for (const clause of text.split(/[，,。；;、和及\n]/)) {
    const product = products.find((candidate) =>
      candidate.words.some((word) => clause.includes(word)),
    );
    if (!product || items.some((item) => item.productId === product.id)) continue;
    const match = countPattern.exec(clause);
    const said = match ? (match[2] ?? match[1]) : '1';
    const count = chineseDigits[said] ?? Number(said);
    items.push({ productId: product.id, count: count > 0 ? count : 1 });
  }
  return items;
}

function itemLines(items) {
  return items.map(({ productId, count }) => `${productById(productId).name} ×${count}`).join('、');
}

// Writes a turn's events and keeps its history: progress, tool results and the answer text.
class TurnWriter {
  constructor(agent, session) {
    this.agent = agent;
    this.session = session;
    this.answer = '';
  }

  thinking(content, final = false) {
    return { type: 'thinking_chunk', content, ...(final ? { final: true } : {}) };
  }

  progress(text) {
    this.agent.record(this.session, 'assistant', 'progress', { text });
    return { type: 'progress_chunk', message_type: 'progress', content: text };
  }

  toolStart(name) {
    return { type: 'tool_start', message_type: 'tool_call', tool_name: name };
  }

  toolResult(name, summary, success = true) {
    this.agent.record(this.session, 'assistant', 'tool_result', {
      tool_name: name,
      success,
      summary,
    });
    return { type: 'tool_result', message_type: 'tool_result', tool_name: name, success, summary };
  }

  *say(text) {
    // Answer text arrives in small pieces, as a model writes it.
    for (const piece of text.match(/[^，。；！？]+[，。；！？]?/g) ?? []) {
      this.answer += piece;
      yield { type: 'text_chunk', message_type: 'text', content: piece };
    }
  }

  card() {
    const card = this.agent.card(this.session);
    const { guard } = this.session;
    if (guard && !guard.resolved) {
      // The card names the existing order itself; the page makes it its own guard.
      return { type: 'duplicate_order_confirm_card', payload: { ...card, ...guard } };
    }
    return {
      type: 'order_confirm_card',
      payload: guard ? { ...card, duplicate_order_guard: guard } : card,
    };
  }

  done() {
    if (this.answer !== '') {
      this.agent.record(this.session, 'assistant', 'text', { text: this.answer });
    }
    return { type: 'done' };
  }
}

function* preview(t, closing) {
  const { agent, session } = t;
  session.draftStatus = 'pending_confirm';
  const recent = agent.recentOrder(session.customerWxId);
  if (recent && !session.guard) {
    session.guard = {
      existing_order_no: recent.orderNo,
      existing_order_id: recent.orderId,
      existing_status_label: '待审核',
      existing_amount_yuan: yuanText(recent.amountFen),
      customer_name: customerName(session.customer),
      resolved: false,
      decision: null,
    };
  }
  yield t.toolStart('preview_purchase_form');
  yield t.card();
  const card = agent.card(session);
  yield t.toolResult('preview_purchase_form', `实付 ¥${yuanText(card.total_money_fen)}`);
  const steps = card.pending_substeps.length - card.current_substep_index - 1;
  const notes = [
    closing ?? `订单已核算，实付 ¥${yuanText(card.total_money_fen)}。`,
    session.guard && !session.guard.resolved
      ? '该客户 24 小时内已有订单，请先确认改原单还是另开新单。'
      : '',
    card.missing_address ? '客户还没有收货地址，请在基础设置里补齐后再提交。' : '',
    steps > 0 ? `还有 ${steps} 项需要确认，请在确认卡上逐项确认。` : '请在确认卡上核对后提交。',
  ];
  yield* t.say(notes.join(''));
  yield t.done();
}

function* purchase(t, items, why) {
  const { session } = t;
  session.order = { kind: 'purchase', items, exchange: session.order?.exchange ?? null };
  yield t.thinking(why);
  yield t.thinking('先打开下单页读取 ERP 上下文，再写入商品、核算金额。', true);
  yield t.progress('正在读取客户档案与下单页…');
  yield t.toolStart('open_purchase_form');
  yield t.toolResult('open_purchase_form', '已读取下单页上下文');
  yield* t.say(`好的，为${customerName(session.customer)}下单：${itemLines(items)}。`);
  yield t.toolStart('update_purchase_form');
  yield t.toolResult('update_purchase_form', `已写入 ${items.length} 种商品`);
  yield* preview(t);
}

function* revise(t, why, summary, change) {
  yield t.thinking(why, true);
  yield t.toolStart('update_purchase_form');
  change(t.session.order);
  yield t.toolResult('update_purchase_form', summary);
  yield* preview(t);
}

function* exchange(t, text) {
  const { session } = t;
  const [tempOrder] = tempSavedOrders[session.customerWxId] ?? [];
  yield t.thinking('客户要换货，先看有没有可提取的暂存单。', true);
  yield t.progress('正在读取客户暂存单…');
  if (!tempOrder) {
    yield* t.say('该客户没有可换货的暂存单，可以直接下新单。');
    yield t.done();
    return;
  }
  const items = namedItems(text);
  session.order = {
    kind: 'purchase',
    items: items.length > 0 ? items : [{ productId: 31006, count: 1 }],
    exchange: tempOrder,
    answeredSteps: 0,
  };
  yield t.toolStart('open_purchase_form');
  yield t.toolResult('open_purchase_form', `已提取暂存单 ${tempOrder.order_no}`);
  yield* t.say(`从暂存单 ${tempOrder.order_no} 换出，发出：${itemLines(session.order.items)}。`);
  yield t.toolStart('update_purchase_form');
  yield t.toolResult('update_purchase_form', '已写入换货商品');
  yield* preview(t);
}

function* askWhichProduct(t) {
  const options = suggestedProducts.map((id) => productById(id).name);
  const question = '客户想要哪一款？';
  t.session.pendingChoice = options;
  t.agent.record(t.session, 'assistant', 'tool_call', {
    tool_name: 'ask_kefu_options',
    args: { question, options },
  });
  yield t.thinking('没有听出具体商品，先请客服确认。', true);
  yield { type: 'kefu_options_card', payload: { kind: 'kefu_options', question, options } };
  yield t.done();
}

function* offerRepurchase(t, offer) {
  yield t.thinking('客户要复购，但没说是哪一单，先请客服选。', true);
  yield { type: 'repurchase_candidate_card', payload: offer };
  yield* t.say('识别到复购意图，请在卡片上选出要复购的那一单，我会按那一单的组合生成草稿。');
  yield t.done();
}

// The operator lets the agent submit: the submission's result travels in the stream.
function* submitItself(t) {
  const { agent, session } = t;
  const card = agent.card(session);
  yield t.thinking('客服让我直接提交，按确认卡的金额提交订单。', true);
  yield t.toolStart('submit_purchase_form');
  const { body } = agent.submit(session, 'submit_purchase_form', {
    confirmed_total_money_fen: card.total_money_fen,
  });
  const base = {
    type: 'tool_result',
    message_type: 'tool_result',
    tool_name: 'submit_purchase_form',
  };
  if (body.success) {
    // The submission stored its own result in the history.
    yield { ...base, success: true, summary: `订单已提交：${body.data.order_no}`, data: body.data };
    yield* t.say(`订单已提交，订单号 ${body.data.order_no}。`);
  } else {
    yield t.toolResult('submit_purchase_form', body.erp_msg ?? body.detail ?? '提交失败', false);
    yield* t.say(`没能提交：${body.erp_msg ?? body.detail ?? '提交失败'}。`);
  }
  yield t.done();
}

function* rechargeStart(t, text) {
  const { session } = t;
  const yuan = Number(/(\d+(?:\.\d+)?)/.exec(text)?.[1] ?? 1000);
  const moneyFen = Math.round(yuan * 100);
  session.order = { kind: 'recharge', moneyFen, stage: 'screenshots', screenshots: [] };
  session.draftStatus = 'pending_confirm';
  yield t.thinking(`客户要充值预存款 ¥${yuanText(moneyFen)}，需要转账截图作为审核凭证。`, true);
  yield t.progress('正在打开预存充值表单…');
  yield t.toolStart('open_prepay_recharge_form');
  yield t.toolResult('open_prepay_recharge_form', '已读取预存充值表单');
  yield t.toolStart('update_prepay_recharge_form');
  yield t.toolResult('update_prepay_recharge_form', `已填写充值金额 ¥${yuanText(moneyFen)}`);
  yield* askScreenshots(t);
}

function* askScreenshots(t) {
  yield {
    type: 'image_request_card',
    payload: {
      upload_path: `/v1/purchase/v1/sessions/${t.session.id}/prepay-screenshots`,
      note: '请上传客户的转账截图，作为财务审核凭证',
    },
  };
  yield* t.say('请上传客户的转账截图，上传后我会生成充值确认单。');
  yield t.done();
}

function* rechargePreview(t) {
  const { order } = t.session;
  if (order.screenshots.length === 0) {
    yield* askScreenshots(t);
    return;
  }
  yield t.thinking('截图已收到，写入充值表单并生成确认单。', true);
  yield t.toolStart('update_prepay_recharge_form');
  const count = order.screenshots.length;
  yield t.toolResult('update_prepay_recharge_form', `已写入 ${count} 张转账截图`);
  yield t.toolStart('preview_prepay_recharge');
  order.stage = 'preview';
  yield t.card();
  yield t.toolResult('preview_prepay_recharge', '充值申请确认单已生成');
  yield* t.say(`充值确认单已生成：¥${yuanText(order.moneyFen)}，请核对后提交充值申请。`);
  yield t.done();
}

function* memory(t, text) {
  const [command, ...rest] = text.split(/\s+/);
  const { memories } = t.session;
  let reply;
  if (command === '/记住') {
    memories.push(rest.join(' '));
    reply = `已记住偏好：${rest.join(' ')}（#m${memories.length}）。`;
  } else if (command === '/忘记') {
    reply = `已忘记 ${rest[0] ?? ''}。`;
  } else {
    reply = `已更新 ${rest[0] ?? ''}：${rest.slice(1).join(' ')}。`;
  }
  yield* t.say(reply);
  yield t.done();
}

const quoted = (text) => /「([^」]*)」/.exec(text)?.[1] ?? '';

// What the agent makes of one operator text, given what the session holds.
function* textTurn(t, text, source) {
  const { session } = t;
  const order = session.order;
  const hasCard = Boolean(t.agent.card(session));
  const named = namedItems(text);
  const choice = session.pendingChoice?.find((option) => text.includes(option));
  const relayed = source === 'system_relay';
  // A newer message voids candidates offered earlier.
  session.candidates = null;
  let offer = null;
  if (choice) {
    session.pendingChoice = null;
    const product = products.find((candidate) => candidate.name === choice);
    yield* purchase(t, [{ productId: product.id, count: 1 }], `客服选了「${choice}」。`);
  } else if (session.guard && !session.guard.resolved && text.startsWith('确认另开新单')) {
    Object.assign(session.guard, { resolved: true, decision: 'create_new' });
    yield* revise(t, '客服确认另开新单。', '已确认另开新单', () => {});
  } else if (session.guard && !session.guard.resolved && text.startsWith('修改原单')) {
    Object.assign(session.guard, { resolved: true, decision: 'modify_existing' });
    session.draftStatus = 'cancelled';
    yield t.thinking('客服要改原单，本会话不再新建订单。', true);
    // The cancelled draft has no card left; the page drops the one it shows.
    yield { type: 'state_update', payload: t.agent.state(session) };
    const original = session.guard.existing_order_no;
    yield* t.say(`好的，请把本次内容写入原单 ${original}，本会话的草稿已取消。`);
    yield t.done();
  } else if (hasCard && order.kind === 'purchase' && /^客服选择(赠品：|：不要赠品)/.test(text)) {
    const gift = text.includes('不要赠品') ? 'none' : quoted(text).replace(/\s*[×*]\s*\d+$/, '');
    yield* revise(t, '客服换了赠品，重新核算。', '已更新赠品', (o) => (o.gift = gift));
  } else if (hasCard && order.kind === 'purchase' && text.startsWith('客服选择：')) {
    const activity = text.includes('不参加') ? '不参加活动' : quoted(text);
    yield* revise(t, '客服换了活动，重新核算。', '已更新活动', (o) => (o.activity = activity));
  } else if (hasCard && order.kind === 'purchase' && text.startsWith('备注已确认：')) {
    const remark = quoted(text);
    yield* revise(t, '客服确认了备注。', '已写入备注', (o) => (o.remark = remark));
  } else if (order?.kind === 'purchase' && order.needsRemark && relayed) {
    yield t.thinking('换货订单缺客服备注，向客服要换货说明原文。', true);
    yield* t.say('提交被拦截：换货订单需要客服备注。请把客户的换货说明发给我，写入后重新出卡。');
    yield t.done();
  } else if (order?.kind === 'purchase' && order.needsRemark) {
    const summary = '已写入客服备注';
    yield* revise(t, '客服给了换货说明，写入备注。', summary, (o) => {
      o.remark = text;
      o.needsRemark = false;
    });
  } else if (order?.kind === 'purchase' && (relayed || text.includes('重试'))) {
    yield* revise(t, '提交被拦截，按处理指引重新核算。', '已重新核算订单', () => {});
  } else if (hasCard && order.kind === 'purchase' && /^(直接提交|帮我提交)/.test(text)) {
    yield* submitItself(t);
  } else if (order?.kind === 'recharge' && (relayed || /截图|重试|继续/.test(text))) {
    yield* rechargePreview(t);
  } else if (/^\/(记住|忘记|纠正)/.test(text)) {
    yield* memory(t, text);
  } else if (/充值|预存/.test(text)) {
    yield* rechargeStart(t, text);
  } else if (/换货/.test(text)) {
    yield* exchange(t, text);
  } else if (named.length > 0) {
    const adding = order?.kind === 'purchase' && text.includes('加');
    const items = adding ? mergeItems(order.items, named) : named;
    yield* purchase(t, items, `客户要${itemLines(named)}。`);
  } else if (/再来|上次|老样子|复购/.test(text) && (offer = t.agent.offerCandidates(session))) {
    yield* offerRepurchase(t, offer);
  } else if (hasCard) {
    yield* t.say(`已记录：「${text}」。如需改商品，请告诉我商品和数量。`);
    yield t.done();
  } else {
    yield* askWhichProduct(t);
  }
}

function mergeItems(items, added) {
  const merged = items.map((item) => ({ ...item }));
  for (const item of added) {
    const same = merged.find((existing) => existing.productId === item.productId);
    if (same) same.count += item.count;
    else merged.push(item);
  }
  return merged;
}


// The pictures' products, as the agent recognises them (by what the file name says).
function recognised(images) {
  return images.map((image) => {
    const product =
      products.find((candidate) => candidate.words.some((word) => image.name.includes(word))) ??
      productById(suggestedProducts[0]);
    return { image, product };
  });
}

function* imageTurn(t, text, images) {
  const seen = recognised(images);
  for (const { image, product } of seen) {
    t.agent.record(t.session, 'user', 'image', {
      filename: image.name,
      recognition_result: `商品截图：${product.name}`,
    });
  }
  if (text !== '') t.agent.record(t.session, 'user', 'text', { text });
  const items = mergeItems(
    seen.map(({ product }) => ({ productId: product.id, count: 1 })),
    namedItems(text),
  );
  yield* purchase(t, items, `图片里是${seen.map(({ product }) => product.name).join('、')}。`);
}

function* seed(t) {
  if (t.session.seeded) return;
  t.session.seeded = true;
  const { customer } = t.session;
  const text = `已载入客户档案：${customerName(customer)}（ERP ${customer.erp.detail.customerId}）`;
  t.agent.record(t.session, 'system', 'system_seed', { text });
  yield { type: 'system_seed', message_type: 'system_seed', content: text };
}

// One turn. `turn.text` is the operator's words; `turn.images` the pictures of an image turn.
export function* purchaseTurn(agent, session, { text, source, images }) {
  const t = new TurnWriter(agent, session);
  if (session.draftStatus === 'submitted' || session.draftStatus === 'cancelled') {
    yield {
      type: 'error',
      message: `draft_status_${session.draftStatus}`,
      detail: session.draftStatus === 'submitted' ? '订单已提交' : '会话已取消',
    };
    return;
  }
  if (images) {
    yield* seed(t);
    yield* imageTurn(t, text, images);
    return;
  }
  agent.record(session, 'user', 'text', source ? { text, source } : { text });
  yield* seed(t);
  yield* textTurn(t, text, source);
}
