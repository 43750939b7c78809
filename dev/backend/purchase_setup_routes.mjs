// The ERP look-ups behind the purchase set-up card: the order page's types, pay types and
// forwarders, the customer's addresses, chain stores and temp-saved orders. Entries of the
// backend's "/api/" route table.
import { orderAddresses } from './purchase_customer.mjs';
import { tempSavedOrders } from './purchase_demo_data.mjs';

const ok = (data) => ({ code: 0, msg: 'success', data });

const pageInfo = {
  orderTypeVOList: [
    { type: 700, desc: '客户购买' },
    { type: 18, desc: '客服自费' },
    { type: 3, desc: '公司赠送' },
    { type: 6, desc: '预存款' },
    { type: 800, desc: '外部订单' },
  ],
  payTypeVOList: [
    { payType: 5, name: '转账', selected: 1 },
    { payType: 4, name: '预存款' },
    { payType: 3, name: '积分' },
    { payType: 6, name: '微信小程序', disabled: '是' },
  ],
  forwardCompanyVOList: [
    { forwardCompany: 'ZTO', name: '中通快递' },
    { forwardCompany: 'YZPY', name: '邮政快递' },
    { forwardCompany: 'SFJF', name: '顺丰寄付' },
    { forwardCompany: 'SFDF', name: '顺丰到付' },
  ],
  tempSaveFlag: 0,
};

export const purchaseSetupRoutes = {
  'GET /api/forward/erp/serviceWorkbench/createOrderPageInfo': () => ok(pageInfo),
  'GET /api/forward/erp/serviceWorkbench/queryCustomerById': (world, { query }) =>
    ok({ addressVOList: orderAddresses(world.byErpId(query.customerId)), couponJsonArr: [] }),
  'GET /api/forward/erp/serviceWorkbench/chainList': () => ok([]),
  'GET /api/mall-admin/serviceWorkbench/tempSaveOrder': (world, { query }) => {
    const orders = tempSavedOrders[world.byErpId(query.customerId)?.wx_id] ?? [];
    return ok(
      orders.map((order) => ({
        orderId: order.order_id,
        orderNo: order.order_no,
        display: `${order.order_no}（${order.products.map((p) => p.product_name).join('、')}）`,
      })),
    );
  },
};
