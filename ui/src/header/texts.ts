// Texts of the header and the tool switch.
export const headerTexts = {
  back: '返回',
  backTip: '返回（Alt+←）',
  backKeys: 'Alt+ArrowLeft',
  searchPlaceholder: '姓名 / 手机号 / 微信号 / 微信ID',
  clear: '清除',
  search: '搜索客户',
  searchTip: '搜索（Ctrl+F）',
  searchKeys: 'Control+F',
  pinned: '已固定',
  followUps: '跟进清单',
  more: '更多',
  login: '登录',
  collapse: '收起侧边栏',
  toolSwitch: '工具切换',
  badgeOverflow: '99+',
} as const;
