export const followupTexts = {
  kindLabels: {
    rejected: '待处理驳回',
    pay_todo: '待发收款消息',
    rename_todo: '待改名',
    supplement_todo: '待补单',
  },
  payOverdue: '超时未付提醒',
  listFailed: '跟进清单拉取失败',
  justNow: '刚刚',
  minutesAgo: (minutes: number) => `${minutes} 分钟前`,
  hoursAgo: (hours: number) => `${hours} 小时前`,
  scope: '本客服号 · 跨客户',
  openCount: (count: number) => ` · ${count} 项未处理`,
  refresh: '刷新跟进清单',
  retry: '重试',
  emptyTitle: '清单干净了',
  emptySub: '待发收款、待改名、待处理驳回会自己出现',
  emptySubManual: '待补单只有手动标了才出现',
  unknownCustomer: '未知客户',
  orderTail: (tail: string) => `订单 …${tail}`,
  locateRestored: (orderNo: string) =>
    `按订单号为你恢复了这张卡（${orderNo}），状态以订单现况为准。`,
} as const;
