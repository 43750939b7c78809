// The purchase agent's side of the demo world: its model catalogue, the shop's catalogue with the
// words the agent recognises, the activities and gifts of a preview, and the temp-saved orders
// an exchange can consume, and the sessions drafted before the operator looks. Plain data; amounts
// in fen.

const defaultModel = 'opencode:deepseek-v4.1-flash';

export const modelCatalogue = {
  providers: [
    {
      key: 'opencode',
      label: 'OpenCode Go',
      variants: [
        {
          key: defaultModel,
          label: 'DeepSeek V4.1 Flash',
          supports_images: true,
          is_default: true,
        },
        { key: 'opencode:qwen3-coder-lite', label: 'Qwen3 Coder Lite', supports_images: false },
      ],
    },
  ],
  default: defaultModel,
};

export const categories = {
  501: '颜料',
  502: '画笔',
  503: '纸品',
  504: '画具',
};

// id, article number, name, category, unit price, the words the agent knows it by.
const product = (id, no, name, category, priceFen, words) => ({
  id,
  no,
  name,
  category,
  priceFen,
  words,
});

export const products = [
  product(31001, 'SC-24', '水彩颜料 24 色套装', 501, 12900, ['24 色', '24色', '颜料']),
  product(31002, 'BR-03', '狼毫勾线笔三支装', 502, 4500, ['勾线笔', '狼毫']),
  product(31003, 'PP-300', '300g 中粗水彩纸 20 张', 503, 6800, ['水彩纸']),
  product(31004, 'TP-01', '实木调色盘', 504, 8900, ['调色盘']),
  product(31005, 'EZ-02', '折叠画架', 504, 25900, ['画架']),
  product(31006, 'SC-12B', '固体水彩便携盒', 501, 15800, ['固体水彩', '便携盒']),
  product(31007, 'MF-30', '留白液 30ml', 501, 3200, ['留白液']),
];

// What the agent offers when the operator names no product it knows.
export const suggestedProducts = [31001, 31006, 31003];

export const paintActivities = [
  { activity_id: 'A-MJ200', label: '颜料满 200 减 20', threshold: 20000, off: 2000 },
  { activity_id: 'A-2ND80', label: '颜料第二件 8 折', secondItemPercent: 20 },
  { activity_id: 'none', label: '不参加活动', is_none: true },
];

// Paper and brushes bought together share one activity.
export const comboActivity = { label: '纸笔组合 9 折', categories: [502, 503], percent: 10 };

export const giftThresholdFen = 30000;
export const gifts = [
  { product_id: 31099, product_name: '定制帆布收纳袋', count: 1 },
  { product_id: 31098, product_name: '试色卡', count: 2 },
  { value: 'none', label: '不要赠品', is_none: true },
];

export const freePostageFromFen = 9900;
export const postageFen = 800;
export const sfMoneyFen = 1250;

// Temp-saved orders by customer wxid: what a customer bought earlier and parked.
export const tempSavedOrders = {
  wxid_7lxy2024demo: [
    {
      order_id: 770021,
      order_no: 'ZC20261120003',
      products: [
        {
          product_id: 31004,
          product_no: 'TP-01',
          product_name: '实木调色盘',
          count: 1,
          productPrice: 8900,
        },
      ],
    },
  ],
};

// Sessions with a draft waiting for review: the pre-generated draft the draft list offers, and the
// one the development collector reports as generated from the demo customer's recent chat.
export const draftedSessions = [
  {
    sessionId: 'pregen-session-1001',
    customerWxId: 'wxid_7lxy2024demo',
    ask: '客户说还是上次那款 24 色颜料来两盒',
  },
  {
    sessionId: 'clientgen-session-1001',
    customerWxId: 'wxid_7lxy2024demo',
    ask: '按最近聊天下单：两支勾线笔，一包水彩纸，周末收货',
  },
];
