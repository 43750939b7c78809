// Texts of the customer search pane.
export const searchTexts = {
  paneTitle: '搜索客户',
  searching: '正在搜索…',
  noResults: '暂无搜索结果',
  idle: '输入关键字后回车搜索',
  unnamed: '未命名',
  current: '当前',
  wechatPrefix: '微信号 ',
  unionPrefix: 'union ',
  partSeparator: ' · ',
  hint: '手动选择=临时固定，切换会话后自动跟随重新生效',
  // A pick while the window has no service account whose record is known or on its way.
  pinNeedsAccount: '未绑定客服号，暂不能固定客户；待客服号识别后再搜索选择',
} as const;
