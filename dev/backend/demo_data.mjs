// The development backend's demo world: the operator's service accounts, a few customers of the
// first account (one of them the demo customer that the development collector recognises), and
// each customer's ERP profile and orders. Plain data; the server copies what it hands out.

export const demoCustomerWxId = 'wxid_7lxy2024demo';

export function serviceAccounts(serviceWxId) {
  return [
    { wxId: serviceWxId, wxUin: '3087416520', wxName: '晓禾·客服01', nickname: '晓禾' },
    { wxId: 'wxid_kefu02demo', wxUin: '3087416521', wxName: '晓禾·客服02', nickname: '晓禾二号' },
  ];
}

// Seconds since 1970 of a time on the shop's clock (UTC+8), "YYYY-MM-DD HH:mm".
const shopSeconds = (text) => Date.parse(`${text.replace(' ', 'T')}:00+08:00`) / 1000;

// Orders the purchase agent made lately that still need the operator, with their audit state
// (1 waiting for the group, 4 for finance, 2 passed, 3 rejected) and follow-up kind: the
// follow-ups and audit results name them, and their customers' order lists hold them.
export const followedOrders = [
  {
    orderNo: 'DG202612130017',
    orderId: '880017',
    kind: 'rejected',
    auditCode: 3,
    customerName: '林晓雨-老客户',
    customerWxId: demoCustomerWxId,
    customerErpId: '100238',
    amountYuan: 268,
    detail: '赠品超出活动额度，请调整后重新提交',
    ageMinutes: 6,
    createdAt: shopSeconds('2026-12-13 10:02'),
    items: [
      ['水彩颜料 24 色套装', 2],
      ['定制帆布收纳袋', 1],
    ],
  },
  {
    orderNo: 'DG202612130009',
    orderId: '880009',
    kind: 'pay_todo',
    auditCode: 2,
    overdue: true,
    customerName: '王建国（杭州）',
    customerWxId: 'wxid_9wjg1987demo',
    customerErpId: '100517',
    amountYuan: 1234.5,
    detail: '收款码发出已超过30分钟，客户仍未付款',
    ageMinutes: 47,
    createdAt: shopSeconds('2026-12-13 09:18'),
    items: [
      ['折叠画架', 3],
      ['固体水彩便携盒', 3],
    ],
  },
  {
    orderNo: 'DG202612130021',
    orderId: '880021',
    kind: 'pay_todo',
    auditCode: 2,
    customerName: '林小宇',
    customerWxId: 'wxid_5lxy0303demo',
    customerErpId: '100902',
    amountYuan: 399,
    detail: '',
    ageMinutes: 12,
    createdAt: shopSeconds('2026-12-13 10:26'),
    items: [
      ['水彩颜料 24 色套装', 2],
      ['狼毫勾线笔三支装', 1],
      ['留白液 30ml', 3],
    ],
  },
  {
    orderNo: 'DG202612120088',
    orderId: '870088',
    kind: 'rename_todo',
    auditCode: 2,
    mallSn: 'XS0088',
    customerName: '思思',
    customerWxId: 'wxid_3css0915demo',
    customerErpId: '101133',
    amountYuan: 88,
    detail: '小店名与订单号不一致',
    ageMinutes: 190,
    createdAt: shopSeconds('2026-12-12 16:40'),
    items: [['实木调色盘', 1]],
  },
  {
    orderNo: 'DG202612130025',
    orderId: '880025',
    kind: null,
    auditCode: 4,
    customerName: '林晓雨-老客户',
    customerWxId: demoCustomerWxId,
    customerErpId: '100238',
    amountYuan: 520,
    detail: '',
    ageMinutes: 3,
    createdAt: shopSeconds('2026-12-13 10:41'),
    items: [['折叠画架', 2]],
  },
];

const auditStatusTexts = { 1: '待审核', 2: '待付款', 3: '审核驳回', 4: '待财务审核' };

// A product order as the ERP lists it (not paid, not shipped yet), with the detail its order
// page shows; `items` are [product name, count].
export function productOrderRow({ id, orderNo, amountYuan, createdAt, status, items, remark }) {
  return {
    id,
    orderNo,
    totalMoney: Number(amountYuan).toFixed(2),
    createTime: createdAt,
    orderStatusMsg: status,
    expressName: '',
    expressNo: '',
    deliveryStatusMsg: '',
    detail: {
      childOrderInfoList: [
        { productInfoVoList: items.map(([productName, count]) => ({ productName, count })) },
      ],
      packageInfoList: [],
      remark: remark ?? '',
    },
  };
}

// Seconds since 1970 of a product order: its payment, or its creation while it is not paid.
export const orderTime = (row) => row.payTime ?? row.createTime;

// The customer's ERP record (also the one a sync gives) with the followed orders in its product
// orders, newest first.
function withFollowedOrders(customer) {
  const followed = followedOrders
    .filter((order) => order.customerWxId === customer.wx_id)
    .map((order) =>
      productOrderRow({
        ...order,
        id: order.orderId,
        status: auditStatusTexts[order.auditCode],
      }),
    );
  const listing = (erp) => {
    if (!erp) return erp;
    const product = [...followed, ...erp.orders.product];
    product.sort((a, b) => orderTime(b) - orderTime(a));
    return { ...erp, orders: { ...erp.orders, product } };
  };
  const { syncAs } = customer;
  const synced = syncAs && { syncAs: () => listing(syncAs()) };
  return { ...customer, erp: listing(customer.erp), ...synced };
}

// Search rows as the conversation search answers them; `erp` is the ERP side of the customer
// (absent until the customer is synced), keyed out of the row before it is sent.
export function customers() {
  return [
    {
      wx_id: demoCustomerWxId,
      union_id: 'oUnion_LXY_8f3a2c91',
      remark_name: '林晓雨-老客户',
      nickname: '晓雨',
      wx_alias: 'lin_xiaoyu88',
      phone: '13812345678',
      current_level: '金卡会员',
      wx_uin: '3087416520',
      erp: linXiaoyu(),
    },
    {
      wx_id: 'wxid_9wjg1987demo',
      union_id: 'oUnion_WJG_4d7e0b15',
      remark_name: '王建国（杭州）',
      nickname: '老王',
      wx_alias: 'wangjg_hz',
      phone: '13967001234',
      current_level: '银卡会员',
      wx_uin: '3087416520',
      erp: wangJianguo(),
    },
    {
      wx_id: 'wxid_5lxy0303demo',
      union_id: 'oUnion_LXYU_77e1f0aa',
      remark_name: '林小宇',
      nickname: '小宇同学',
      wx_alias: '',
      phone: '18655550303',
      current_level: null,
      level: '普通会员',
      wx_uin: '3087416520',
      erp: linXiaoyu2(),
    },
    {
      wx_id: 'wxid_3css0915demo',
      union_id: 'oUnion_CSS_a1b2c3d4',
      remark_name: '',
      nickname: '思思',
      wx_alias: 'chensisi',
      phone: '15800112233',
      current_level: '普通会员',
      wx_uin: '3087416520',
      erp: null,
      syncAs: syncedChenSisi,
    },
  ].map(withFollowedOrders);
}

function agents() {
  return [
    { wx_id: 'wxid_kefu01demo', remark_name: '晓禾·客服01', nickname: '晓禾', name: '周晓禾' },
    { wx_id: 'wxid_kefu02demo', remark_name: '', nickname: '晓禾二号', name: '吴佳' },
  ];
}

function linXiaoyu() {
  return {
    detail: {
      customerId: 100238,
      name: '林晓雨',
      mobile: '13812345678',
      preMoney: '120.00',
      sex: '女',
      birthday: '1992-06-18',
      constellation: '双子座',
      nativePlace: '福建福州',
    },
    money: { totalMoneySum: 8642.5, orderMoneyAvg: 720.21 },
    intimacy: 8650,
    points: 3260,
    coupon: { standByNum: 3 },
    balance: { balanceYuan: '268.50' },
    addresses: [
      {
        id: 9001,
        receiver: '林晓雨',
        mobile: '13812345678',
        fullAddress: '福建省福州市鼓楼区五四路 128 号恒力城 1502',
        isDefault: 0,
      },
      {
        id: 9002,
        receiver: '林晓雨',
        mobile: '13812345678',
        fullAddress: '上海市浦东新区张江路 665 弄 3 号楼 801',
        isDefault: 1,
      },
      {
        id: 9003,
        consignee: '林母',
        phone: '0591-87654321',
        detailAddress: '福建省福州市台江区江滨中大道 36 号',
        is_default: 0,
      },
    ],
    tintmoor: { code: 0, worksOnCount: 12, worksCount: 31 },
    quillNook: { res: { buyCourse: 4, isVip: '是', totalConsume: 1596 } },
    belong: { wx_id: 'wxid_kefu01demo', name: '周晓禾' },
    contacts: agents(),
    orders: {
      product: productOrders('LX', 1796895000, 7),
      afterSale: [
        {
          asId: 'AS20261120001',
          asNo: 'SH20261120001',
          refundMoney: 199,
          createTime: '2026-11-20 10:15:00',
          progress: '退款处理中',
          detail: {
            totalAfterSaleMoney: 19900,
            whenRefundText: '预计 3 个工作日内到账',
            expressNums: 'SF1460293847',
            progressList: [
              { partName: '客服审核通过', createTime: '2026-11-20 14:02:11' },
              {
                partName: '仓库已签收',
                createTime: '2026-11-23 09:40:27',
                description: '退回商品已入库，质检无误',
              },
            ],
            remark: '颜色与图片不符，申请退货',
          },
        },
      ],
      refurbish: [
        {
          id: 'RF3001',
          refurbishNo: 'FX20261002017',
          totalMoney: 89,
          createTimeText: '2026-10-02 16:20',
          refurbishStatusMsg: '翻新中',
          expressName: '中通快递',
          expressNo: '73500112233',
          detail: {
            itemList: [{ productName: '实木调色盘', problemType: '表面划痕' }],
            expressName: '中通快递',
            expressNo: '73500112233',
            progressList: [{ partName: '已收到寄件', createTime: '2026-10-05 11:00:00' }],
            remarks: '顺便更换把手',
          },
        },
      ],
      repair: [
        {
          id: 'RP4001',
          repairNo: 'WX20260915008',
          repairMoney: 45,
          createTime: 1789466400,
          repairStatusMsg: '已完成',
          expressName: '顺丰速运',
          expressNo: 'SF1122334455',
          detail: {
            typeName: '保内维修',
            categoryName: '画具',
            itemDtos: [{ productName: '折叠画架', repairCount: 1 }],
            expressDtos: [{ expressName: '顺丰速运', expressNo: 'SF1122334455' }],
            postageMoney: 1200,
            remark: '已更换铰链',
          },
        },
      ],
    },
  };
}

function wangJianguo() {
  return {
    detail: {
      customerId: 100517,
      name: '王建国',
      mobile: '13967001234',
      preMoney: '0.00',
      sex: '男',
      birthday: '1987-03-02',
      constellation: '',
      nativePlace: '浙江杭州',
    },
    money: { totalMoneySum: 1288, orderMoneyAvg: 429.33 },
    intimacy: 50,
    points: 420,
    coupon: { standByNum: 0 },
    balance: {},
    addresses: [
      {
        id: 9101,
        name: '王建国',
        tel: '13967001234',
        address: '浙江省杭州市西湖区文三路 90 号东部软件园 5 号楼',
        default: true,
      },
    ],
    tintmoor: null,
    quillNook: { res: { buyCourse: 1, isVip: '否', totalConsume: 299 } },
    belong: { wx_id: 'wxid_kefu02demo', name: '吴佳' },
    contacts: agents().slice(1),
    orders: {
      product: productOrders('WJ', 1790002800, 3),
      afterSale: [],
      refurbish: [],
      repair: [],
    },
  };
}

function linXiaoyu2() {
  return {
    detail: {
      customerId: 100902,
      name: '林小宇',
      mobile: '18655550303',
      sex: '男',
      birthday: '',
      nativePlace: '',
    },
    money: { totalMoneySum: 0, orderMoneyAvg: 0 },
    intimacy: 0,
    points: 0,
    coupon: { standByNum: 0 },
    balance: { balanceYuan: '0.00' },
    addresses: [],
    tintmoor: null,
    quillNook: null,
    belong: null,
    contacts: [],
    orders: { product: [], afterSale: [], refurbish: [], repair: [] },
  };
}

// 陈思思 after the operator synced her chat contact to her ERP record, whose one order is followed.
function syncedChenSisi() {
  return {
    ...linXiaoyu2(),
    detail: {
      customerId: 101133,
      name: '陈思思',
      mobile: '15800112233',
      sex: '女',
      birthday: '1998-09-15',
      constellation: '处女座',
      nativePlace: '江苏苏州',
    },
  };
}

const goods = [
  ['水彩颜料 24 色套装', 129],
  ['狼毫勾线笔三支装', 45],
  ['300g 中粗水彩纸 20 张', 68],
  ['实木调色盘', 89],
  ['折叠画架', 259],
  ['固体水彩便携盒', 158],
  ['留白液 30ml', 32],
];
const statuses = ['已完成', '已发货', '待发货', '已取消'];

// `count` product orders, newest first, a day and a half apart.
function productOrders(prefix, newestSeconds, count) {
  return Array.from({ length: count }, (_, index) => {
    const [name, price] = goods[index % goods.length];
    const quantity = 1 + (index % 3);
    const id = `${prefix}${5000 + index}`;
    const status = statuses[index % statuses.length];
    const shipped = status === '已完成' || status === '已发货';
    const expressNo = shipped ? `YT${9800001000 + index * 7}` : '';
    return {
      id,
      orderNo: `DD2026${String(120800 - index * 13).padStart(6, '0')}${index}`,
      totalMoney: (price * quantity).toFixed(2),
      payTime: newestSeconds - index * 129600,
      orderStatusMsg: status,
      expressName: shipped ? '圆通速递' : '',
      expressNo,
      deliveryStatusMsg: shipped ? '运输中' : '',
      detail: {
        childOrderInfoList: [
          {
            productInfoVoList: [
              { productName: name, count: quantity, discountCount: index === 0 ? 1 : 0 },
              ...(index % 2 === 0 ? [{ productName: '定制帆布收纳袋', count: 1 }] : []),
            ],
          },
        ],
        packageInfoList: shipped ? [{ expressCompany: '圆通速递', expressNo }] : [],
        remark: index === 0 ? '请用硬纸盒包装' : '',
      },
    };
  });
}
