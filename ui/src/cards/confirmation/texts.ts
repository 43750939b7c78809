export const confirmationTexts = {
  noName: '—',
  defaultGroupName: '商品',
  categoryName: (position: number) => `品类 ${position}`,
  looseGroupName: '选购商品',
  consumeGroupName: '暂存商品',
  guardTitle: '这笔已有单，改原单还是另开？',
  guardCustomer: '当前客户',
  guardPaid: '已支付',
  guardPending: '待审核',
  guardBody: (customer: string, status: string, order: string, amount: string) =>
    `${customer} 24 小时内已有${status}订单 ${order}，金额 ${amount}。`,
  guardModifyLabel: '修改原单',
  guardCreateLabel: '另开新单',
  modifyPrompt: (order: string, idPart: string, what: string) =>
    `修改原单 ${order}${idPart}：请将${what}写入原单 ${order}`,
  modifyIdPart: (id: string) => `（订单ID：${id}）`,
  modifyRemark: (remark: string) => `备注「${remark}」`,
  modifyTempSave: '暂存变更',
  modifyJoin: '及',
  modifyFallback: '当前备注/暂存',
  createNewPrompt: (status: string, order: string) =>
    `确认另开新单：已知悉 24 小时内已有${status}订单 ${order}，确认继续新建订单`,
  activityNone: '客服选择：不参加活动',
  activityPick: (label: string) => `客服选择：参加「${label}」`,
  activityNoneLabels: ['不参加活动', '不参加'],
  giftNone: '客服选择：不要赠品，请更新订单预览',
  giftPick: (label: string) => `客服选择赠品：「${label}」，请更新订单预览`,
  giftNoneLabels: ['不要赠品', '不选赠品'],
  remarkConfirm: (text: string) => `备注已确认：「${text}」，请继续`,
} as const;

// Chat messages that are the operator's own quick actions, never quotable as a remark.
export const quickActionPrefixes = [
  '客服选择：',
  '客服选择赠品：',
  '备注已确认：',
  '修改原单',
  '确认另开新单',
  '[图片：',
  '/',
] as const;

export const orderTypeLabels: Record<string, string> = {
  3: '公司赠送',
  5: '地区代理',
  6: '预存款',
  7: 'OEM',
  18: '客服自费',
  700: '客户购买',
  800: '外部订单',
};

export const payTypeLabels: Record<string, string> = {
  3: '积分',
  4: '预存款',
  5: '转账',
  6: '微信小程序',
};
