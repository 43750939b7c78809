import { labelFor } from '../../fields/readers';

export const timelineTexts = {
  stepDone: '完成',
  stepFailed: '调用失败',
  failedSuffix: '失败',
  failedGeneric: '执行失败',
  doneCount: (done: number, occurred: number) => `已完成 ${done}/${occurred} 步`,
  running: (label: string, position: number, count: number) =>
    `${label}…（第 ${position}/${count} 步）`,
  idle: 'AI 工作过程',
  waiting: '等待',
  copyError: '复制错误',
  retry: '让 AI 重试',
} as const;

// Display labels of the purchase agent's tools; a tool not listed shows its own name.
export const toolStepMeta: Record<string, { label: string }> = {
  open_purchase_form: { label: '打开代购表单' },
  update_purchase_form: { label: '填写代购表单' },
  preview_purchase_form: { label: '核算订单金额' },
  submit_purchase_form: { label: '提交订单' },
  open_prepay_recharge_form: { label: '打开预存充值表单' },
  update_prepay_recharge_form: { label: '填写预存充值表单' },
  preview_prepay_recharge: { label: '核对预存充值' },
  submit_prepay_recharge: { label: '提交充值申请' },
  cancel_purchase_form: { label: '取消代购会话' },
};

export function toolLabel(toolName: string): string {
  return labelFor(toolStepMeta, toolName)?.label ?? toolName;
}
