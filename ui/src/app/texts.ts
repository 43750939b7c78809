// The exact texts of the page root, its screens and its state views.
export const appTexts = {
  renderErrorTitle: '页面出现异常',
  reload: '重新加载',
  expandSidebar: '展开侧边栏',
  incompatibleTitle: '版本不兼容',
  incompatibleText: '工具栏与宿主版本协商失败，请升级宿主或工具栏后使用',
  purchaseFab: 'AI 代购',
  purchaseFabName: '为他代购',
  searchCustomer: '搜索客户',
  retryRecognition: '重试识别',
  retry: '重试',
  syncing: '正在同步…',
  syncCustomer: '同步用户信息',
  loadingCustomer: '正在加载客户资料…',
  syncFailed: '同步失败',
  syncSucceeded: '同步成功',
  comingTitle: '即将推出',
  comingText: '该功能将在后续版本中提供',
} as const;

export type StateViewKind =
  | 'group'
  | 'notRecognised'
  | 'noCustomer'
  | 'notSynced'
  | 'detailFailed'
  | 'offline';

export interface StateViewTexts {
  title: string;
  // Lines of the text, shown with a line break between them.
  lines: string[];
  action?: string;
  icon: boolean;
}

export const stateViewTexts: Record<StateViewKind, StateViewTexts> = {
  group: {
    icon: true,
    title: '群聊会话不绑定客户',
    lines: ['客户数据按私聊建立，避免串数据', '搜索仍可用'],
  },
  notRecognised: {
    icon: true,
    title: '没认出在聊谁',
    lines: ['可手动搜索客户，或点右上角重试识别'],
    action: appTexts.searchCustomer,
  },
  noCustomer: {
    icon: false,
    title: '未选择客户',
    lines: ['等待会话识别，或手动搜索客户'],
    action: appTexts.searchCustomer,
  },
  notSynced: {
    icon: false,
    title: '客户尚未同步到 ERP',
    lines: ['同步后可使用订单查询与 AI 助手'],
    action: appTexts.syncCustomer,
  },
  detailFailed: {
    icon: true,
    title: '客户详情加载失败',
    lines: ['订单查询与 AI 助手依赖客户详情，请重试'],
    action: appTexts.retry,
  },
  offline: {
    icon: true,
    title: '无法连接工作台服务',
    lines: ['检查网络后点击重试；恢复连接后自动刷新'],
    action: appTexts.retry,
  },
};
