// Texts of the account sheet, the login screen and the upgrade status bar.
export const accountTexts = {
  sheetTitle: '账号与客户端',
  close: '关闭',
  accountSection: '账号',
  loggedInAs: '已登录 ',
  sharedLogin: '同机共享登录 · 全窗生效',
  switchAccount: '切换账号',
  rowChevron: '›',
  logout: '退出登录',
  logoutNote: '全窗失效',
  clientSection: '客户端',
  productName: '沃尼克',
  checkUpdate: '检查更新',
} as const;

export const loginTexts = {
  brand: 'Dorl',
  title: '登录 Dorl 工作台',
  intro: '使用工作台账号密码登录；登录一次，本机所有工具栏共享登录态',
  usernameRequired: '请输入工作台账号',
  usernamePlaceholder: '工作台账号',
  passwordRequired: '请输入密码',
  passwordPlaceholder: '密码',
  submit: '登录',
  hint: '升级为新版侧边栏后，请重新登录。登录后即可继续使用。',
} as const;

export const upgradeBarTexts = {
  retryTip: '重试升级',
  upgradeTip: '升级客户端',
  availableTip: (latest: string) => `可升级到 v${latest}`,
  confirmTitle: '升级客户端',
  confirmText: (latest: string) =>
    `检测到新版本${latest === '' ? '' : ` v${latest}`}，升级过程中客户端会自动重启，是否继续？`,
  confirm: '立即升级',
  cancel: '暂不升级',
} as const;
