// Texts of the order confirmation card.
export const cardTexts = {
  stepKinds: {
    sf_flag: '顺丰确认',
    transshipment: '转运确认',
    temp_change_mapping: '换货确认',
    final_submit: '提交订单',
  } as Record<string, string>,
  stepDonePrefix: '✓ ',
  stepSeparator: '›',
  stepPending: '待确认',
  unknownStep: (kind: string) => `未知确认步骤类型：${kind}，请联系技术支持`,
  sfTitle: '确认顺丰寄付',
  sfPrompt: '是否由客户承担顺丰运费？',
  sfPromptAmount: (amount: string) => `是否由客户承担顺丰运费 ${amount}？`,
  sfOptions: [
    { label: '是，客户付', value: true },
    { label: '否，公司付', value: false },
  ],
  transshipmentTitle: '确认转运方式',
  transshipmentPrompt: '是否需要转运及快递白名单？',
  transshipmentOptions: [
    { label: '是，需要转运', value: true },
    { label: '否，不需要', value: false },
  ],
  mappingTitle: '确认换货暂存发出',
  mappingPrompt: '请确认从暂存单提取的换货商品信息',
  mappingOptions: [
    { label: '确认发出', value: true },
    { label: '取消', value: false },
  ],
  submit: '提交订单',
  submitFinal: '确认提交',
  addressFirst: '补齐地址后可提交',
  pieces: (count: number) => `共 ${count} 件`,
  postage: (amount: string) => `邮费 ${amount}`,
  discount: (amount: string) => `优惠 ${amount}`,
  goodsLabel: '货款',
  discountLabel: '优惠',
  postageLabel: '邮费',
  freePostage: (amount: string) => `${amount}（免邮）`,
  subLineJoin: ' · ',
  mismatchOne: (erpName: string) => `1 处待核：${erpName} 名称与 ERP 不一致`,
  mismatchMany: (count: number, erpName: string) =>
    `${count} 处待核：${erpName} 等名称与 ERP 不一致`,
  mismatchLine: (draftName: string, erpName: string, id: string) =>
    `草稿「${draftName}」 → ERP「${erpName}」（ID ${id}）`,
  sfNotice: (amount: string) => `顺丰另付 ${amount}`,
  sfNoticeMeta: '由客户另行支付，不计入实付',
  shortfall: (balance: string, shortfall: string) =>
    `预存款余额 ${balance}，不足支付本单，提交后需创建收钱吧补差收款 ${shortfall}`,
} as const;
