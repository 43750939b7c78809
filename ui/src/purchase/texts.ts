// The purchase assistant's own words, byte for byte.
export const sessionTexts = {
  welcome: (name: string) =>
    `代购助手已就绪（客户：${name}）。请用自然语言描述代购需求，助手将依次完成商品选择、地址确认和订单核算，最后在确认卡上提交。`,
  defaultCustomerName: '当前客户',
  awaitingReply: 'AI 正在回复…',
  pickCustomer: '请先选中有效客户',
  credentialExpired: '登录凭证已失效，请刷新页面重新登录',
  unknownCustomerWxId: '客户微信 ID 未知，无法创建代购会话',
  createFailed: (status: number) => `创建代购会话失败（${status}）`,
  createFailedPlain: '创建代购会话失败',
  noSessionId: '服务端未返回 session_id',
  network: '网络异常',
  openFailed: '无法加载该会话记录',
  pregenEntry: (parts: string) => `【系统预生成草稿】${parts}。请核对草稿内容，确认或修正后提交。`,
  pregenEntryCustomer: (wxId: string) => `客户 ${wxId}`,
  pregenEntryCreated: (time: string) => `${time} 生成`,
  verifyFailed: '订单状态核实失败，暂不可提交；请重新核实',
};

export const turnTexts = {
  noSession: '代购会话未创建，请先点击「开始代购」',
  terminal: (what: string) => `会话已${what}，请重新进入代购`,
  closed: '关闭',
  submitted: '提交',
  ended: '结束',
  credentialExpired: '登录凭证已失效，请刷新页面重新登录后再试',
  network: '网络异常，请稍后重试',
  requestFailed: (status: number) => `请求失败（${status}）`,
  requestFailedDetail: (status: number, detail: string) => `请求失败（${status}）：${detail}`,
  readFailed: '读取响应失败',
  timeout: 'AI 助手响应超时，请重新发送消息',
  timeoutBubble: '连接超时，请重新发送',
  timeoutTitle: '响应超时',
  errorFallback: '处理失败',
  assistantFault: '助手处理异常',
  draftSubmitted: '订单已提交，无法继续修改',
  draftCancelled: '会话已取消，请重新进入代购',
  imagesRefused: '图片格式或数量不符合要求',
  noImageModel: '当前模型不支持图片，切换模型后可上传',
  imageTurn: (names: string, text: string) =>
    text ? `[图片：${names}] ${text}` : `[图片：${names}]`,
  choiceFallback: '请从以下选项中选择',
  choiceAnswer: '请直接回复选项内容',
  stepDone: '完成',
  stepFailed: '调用失败',
  previewDone: '订单核算完成',
  rechargePreviewDone: '充值申请确认单已生成',
  retryPrompt: '上一步操作失败了，请重试',
  errorCopied: '错误详情已复制',
  copyFailed: '复制失败，请手动选择文本',
  noClipboard: '当前环境不支持自动复制',
};

export const replayTexts = {
  image: (name: string) => `[图片：${name}]`,
  imageFallbackName: '图片',
  recognition: (result: string) => `识别结果：${result}`,
};

export const submitTexts = {
  purchaseLabel: '提交订单',
  rechargeLabel: '提交充值申请',
  failed: (label: string) => `${label}失败`,
  failedStatus: (label: string, status: number) => `${label}失败（${status}）`,
  intercepted: (label: string) => `${label}被系统拦截，已转交 AI 助手跟进，请留意会话回复`,
  relay: (label: string, reason: string, hint: string) =>
    `【系统事件】客服刚在确认卡上点击了「${label}」，但被系统拦截：${reason}。处理指引：${hint}。请立即按指引处理；若需要客服补充信息（如备注原文），请直接在会话中向客服询问，不要自行编写。`,
  unknownReason: '未知原因',
  missingOrderRef: '订单提交结果异常：未返回订单号或订单 ID，请在订单列表确认后再处理',
  submitted: (ref: string) => `订单已提交（${ref}）`,
  network: '提交请求失败',
  prepayAmount: (amount: string) => `预存款充值申请已提交（¥${amount}），等待财务审核`,
  prepayPlain: '预存款充值申请已提交，等待财务审核',
  manualAmount: (amount: string) => `订单需补差 ${amount}，请创建收钱吧补差收款`,
  manualPlain: '订单需要补差收款，请创建收钱吧补差收款',
  substepFailed: '确认步骤失败',
  substepFailedStatus: (status: number) => `确认步骤失败（${status}）`,
  substepNetwork: '确认步骤请求失败',
  replenishFailed: '补单草稿生成失败',
  replenishFailedStatus: (status: number) => `补单草稿生成失败（${status}）`,
  replenishSkipped: (count: number, names: string) => `已跳过 ${count} 个不可用商品：${names}`,
  replenishReady: '补单草稿已生成，请核对确认卡后提交',
  replenishNetwork: '补单草稿请求失败',
  replenishCredential: '登录凭证已失效，请刷新页面重新登录',
  uploadFailedStatus: (status: number) => `上传失败（${status}）`,
  uploadFailed: '截图上传失败，请重试',
  uploaded: (count: number) => `转账截图已上传 ${count} 张`,
  uploadedContinue: (count: number) => `转账截图已上传 ${count} 张，请继续`,
  uploadedNotice: (count: number) => `转账截图已上传 ${count} 张，已写入充值表单`,
};

export const setupTexts = {
  notChain: '非连锁店',
  chain: (id: number) => `连锁店 ${id}`,
  addressId: (id: number) => `地址 ID ${id}`,
  tempOrder: (id: number) => `暂存单 ${id}`,
  coupons: (count: number) => `券 ${count} 张`,
  noCoupons: '未用券',
  noForward: '不转发',
  loadFailed: '代购默认设置读取失败',
  saveFailed: '基础设置保存失败',
  saveFailedStatus: (status: number) => `基础设置保存失败（${status}）`,
};

export const fallbackOrderTypes: readonly { value: number; label: string }[] = [
  { value: 700, label: '客户购买' },
  { value: 18, label: '客服自费' },
  { value: 3, label: '公司赠送' },
  { value: 5, label: '地区代理' },
  { value: 6, label: '预存款' },
  { value: 7, label: 'OEM' },
  { value: 800, label: '外部订单' },
];

export const fallbackPayTypes: readonly { value: number; label: string }[] = [
  { value: 3, label: '积分' },
  { value: 4, label: '预存款' },
  { value: 5, label: '转账' },
  { value: 6, label: '微信小程序' },
];

export const fallbackForwardCompanies: readonly { value: string; label: string }[] = [
  { value: 'ZTO', label: '中通快递' },
  { value: 'YZPY', label: '邮政快递' },
  { value: 'DBL', label: '德邦快递' },
  { value: 'SFJF', label: '顺丰寄付' },
  { value: 'SFDF', label: '顺丰到付' },
  { value: 'XXWL', label: '线下物流' },
  { value: 'CJBF', label: '此件不发' },
];
