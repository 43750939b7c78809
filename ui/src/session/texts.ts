// The header's texts for the customer session.
export const sessionTexts = {
  noServiceAccount: '未绑定客服号',
  incompatible: '版本不兼容',
  loggedOut: '未登录',
  mainRecognizing: '正在识别…',
  mainFailed: '未识别到客户',
  mainGroup: '当前为群聊',
  mainIdle: '未选择客户',
  statusIdentified: '已识别',
  statusRecognizing: '识别中',
  statusFailed: '未识别',
  statusGroup: '群聊不绑定',
  statusWaiting: '等待识别',
  statusOffline: '连接异常',
  separator: ' · ',
  pinnedName: (name: string) => `${name} · 已固定`,
  pinnedService: (service: string) => `${service} · 已固定 · 与当前会话不一致，切换会话后恢复跟随`,
} as const;
