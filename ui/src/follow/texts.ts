export const followTaskLabels = {
  reject: '待处理驳回',
  pay_send: '待发收款消息',
  rename: '待改名',
  supplement: '待补单',
} as const;
