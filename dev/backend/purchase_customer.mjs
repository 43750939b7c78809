// What the purchase agent and the order set-up read of a demo customer: the name, the delivery
// addresses in the ERP's order-page shape, the prepay balance, and the earlier orders' products.
import { products } from './purchase_demo_data.mjs';

const firstText = (...values) =>
  values.find((value) => typeof value === 'string' && value.trim() !== '')?.trim() ?? '';

export function customerName(customer) {
  return firstText(customer?.erp?.detail?.name, customer?.remark_name, customer?.nickname);
}

// Addresses as the order page lists them; the ERP's default one is the one used last.
export function orderAddresses(customer) {
  return (customer?.erp?.addresses ?? []).map((row) => ({
    id: row.id,
    address: firstText(row.fullAddress, row.detailAddress, row.address),
    name: firstText(row.receiver, row.consignee, row.name),
    mobile: firstText(row.mobile, row.phone, row.tel),
    lastUsed: row.isDefault === 1 || row.is_default === 1 || row.default === true ? 1 : 0,
  }));
}

export function balanceFen(customer) {
  const yuan = Number(customer?.erp?.balance?.balanceYuan);
  return Number.isFinite(yuan) ? Math.round(yuan * 100) : 0;
}

// Remarks the customer gave on earlier orders, offered as quotes for this one.
export function remarkCandidates(customer) {
  const remarks = (customer?.erp?.orders.product ?? []).map((order) => order.detail.remark);
  return [...new Set(remarks.filter((remark) => firstText(remark) !== ''))];
}

// The products of one earlier ERP order: those the shop still sells, and the names of the rest.
export function orderProducts(order) {
  const rows = order.detail.childOrderInfoList.flatMap((child) => child.productInfoVoList);
  const items = [];
  const unavailable = [];
  for (const row of rows) {
    const product = products.find((candidate) => candidate.name === row.productName);
    if (product) items.push({ productId: product.id, count: row.count });
    else unavailable.push(row.productName);
  }
  return { items, unavailable };
}
