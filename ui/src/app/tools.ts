// The three tools of the sidebar, in the order of the tool switch (Ctrl+1 to Ctrl+3), and the
// panes the root routes.
export type ToolKey = 'customer' | 'order' | 'ai';

export interface Tool {
  key: ToolKey;
  label: string;
  accessibleName: string;
}

export const tools: readonly Tool[] = [
  { key: 'customer', label: '客户助手', accessibleName: '客户助手' },
  { key: 'order', label: '订单', accessibleName: '订单信息' },
  { key: 'ai', label: '代购助手', accessibleName: '代购助手' },
];

// Tools that serve a bound customer only.
export const customerTools: readonly ToolKey[] = ['order', 'ai'];

export function disabledTools(customerBound: boolean): ToolKey[] {
  return customerBound ? [] : [...customerTools];
}

export function canSelectTool(key: ToolKey, customerBound: boolean): boolean {
  return customerBound || !customerTools.includes(key);
}

export type PaneKey =
  | 'search'
  | 'order-detail'
  | 'todo-list'
  | 'assistant-alert'
  | 'assistant-memory'
  | 'assistant-progress'
  | 'assistant-assets';

export const paneTitles: Record<PaneKey, string> = {
  search: '搜索客户',
  'order-detail': '订单详情',
  'todo-list': '跟进清单',
  'assistant-alert': '变化分析与依据',
  'assistant-memory': '客户沉淀',
  'assistant-progress': '进展与待办',
  'assistant-assets': '资料与资产',
};
