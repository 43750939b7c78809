// The order's basic settings: ERP defaults, the overlay of a session's draft, the body sent to the
// agent, the one automatic send of a restored session, and the summary line.
import {
  firstOfValues,
  isFields,
  asFields,
  firstGiven,
  idOf,
  amountOf,
  flagOf,
} from '../../fields/readers';
import { fallbackForwardCompanies, fallbackPayTypes, setupTexts } from '../texts';
import {
  addressOptions,
  couponOptions,
  couponTypeOf,
  forwardCompanyOptions,
  orderTypeOptions,
  payTypeOptions,
  pickPreselected,
  sortOrderTypes,
  tempOrderOptions,
  type AddressOption,
  type CouponOption,
  type NumberOption,
  type TempOrderOption,
  type TextOption,
} from './setupOptions';

export interface PurchaseSetup {
  orderTypes: NumberOption[];
  orderType: number;
  payTypes: NumberOption[];
  payType: number;
  couponOptions: CouponOption[];
  customerCoupons: string[];
  extendCustomerCouponType: number | null;
  forwardCompanies: TextOption[];
  forwardCompany: string | null;
  needTransshipment: boolean;
  tempOrderOptions: TempOrderOption[];
  tempOrderId: number | null;
  invoiceFlag: boolean;
  tempSaveFlag: boolean;
  sfFlag: boolean;
  chainId: number | null;
  chainName: string;
  addresses: AddressOption[];
  addressId: number | null;
  addressDisplay: string;
}

export interface SetupLookups {
  pageInfo: unknown;
  customer: unknown;
  chains: unknown;
  tempOrders: unknown;
}

const listOrAnswer = (answer: unknown) =>
  Array.isArray(answer)
    ? answer
    : Array.isArray(asFields(answer).data)
      ? (asFields(answer).data as unknown[])
      : null;

export function setupFromLookups({
  pageInfo,
  customer,
  chains,
  tempOrders,
}: SetupLookups): PurchaseSetup {
  const info = asFields(asFields(pageInfo).data);
  const orderTypes = orderTypeOptions(
    info.orderTypeVOList ?? info.orderTypes ?? info.orderTypeList,
  );
  const orderType = orderTypes.some((option) => option.value === 700)
    ? 700
    : (orderTypes[0]?.value ?? 700);
  const payTypes = payTypeOptions(info.payTypeVOList ?? info.payTypes ?? info.payTypeList);
  const payType =
    firstOfValues(
      [info.payType, info.defaultPayType, info.selectedPayType, info.orderPayType],
      amountOf,
    ) ??
    pickPreselected(payTypes, true)?.value ??
    (payTypes.some((option) => option.value === 5) ? 5 : (payTypes[0]?.value ?? 5));
  const forwardCompanies = forwardCompanyOptions(info);
  const forwardCompany =
    firstOfValues([
      info.forwardCompany,
      info.defaultForwardCompany,
      info.selectedForwardCompany,
      info.transshipmentCode,
    ], idOf) ||
    pickPreselected(forwardCompanies, false)?.value ||
    null;
  const customerData = asFields(asFields(customer).data);
  const addresses = addressOptions(customerData.addressVOList);
  const address = addresses.find((option) => option.lastUsed) ?? addresses[0] ?? null;
  const coupons = couponOptions(
    customerData.couponJsonArr ?? customerData.coupons ?? customerData.couponList,
  );
  const chosenCoupons = coupons.filter((option) => option.selected).map((option) => option.value);
  const temps = tempOrderOptions(listOrAnswer(tempOrders));
  const chain = asFields((listOrAnswer(chains) ?? [])[0]);
  const chainId = amountOf(chain.id);
  return {
    orderTypes,
    orderType,
    payTypes,
    payType,
    couponOptions: coupons,
    customerCoupons: chosenCoupons,
    extendCustomerCouponType: couponTypeOf(coupons, chosenCoupons),
    forwardCompanies,
    forwardCompany,
    needTransshipment: false,
    tempOrderOptions: temps,
    tempOrderId: pickPreselected(temps, true)?.value ?? null,
    invoiceFlag: false,
    tempSaveFlag: flagOf(
      firstGiven(info, [
        'tempSaveFlag',
        'defaultTempSaveFlag',
        'selectedTempSaveFlag',
        'isTempSave',
        'tempSave',
      ], { blankCounts: true }),
    ),
    sfFlag: false,
    chainId,
    chainName:
      chainId !== null ? idOf(chain.name) || setupTexts.notChain : setupTexts.notChain,
    addresses,
    addressId: address?.value ?? null,
    addressDisplay: address?.label ?? '',
  };
}

const isTruthyMark = (value: unknown) =>
  value === true || value === 1 || value === '1' || value === 'true';

export function needsTransshipment({
  preview,
  pendingSubsteps,
}: {
  preview: unknown;
  pendingSubsteps: unknown;
}) {
  const fields = asFields(preview);
  if (isTruthyMark(fields.needTransshipment ?? fields.need_transshipment)) return true;
  return (
    Array.isArray(pendingSubsteps) &&
    pendingSubsteps.some((step) => asFields(step).kind === 'transshipment')
  );
}

function withNumberOption(
  options: NumberOption[],
  value: number,
  fallback: readonly NumberOption[],
) {
  if (options.some((option) => option.value === value)) return options;
  const row = fallback.find((option) => option.value === value);
  return [...options, row ? { ...row } : { value, label: String(value) }];
}

export function mergeSetupWithDraft(
  setup: PurchaseSetup | null,
  draftState: unknown,
): PurchaseSetup {
  const draft = asFields(draftState);
  const preview = asFields(draft.preview_result);
  const base =
    setup ?? setupFromLookups({ pageInfo: null, customer: null, chains: null, tempOrders: null });
  const orderType =
    firstOfValues([draft.order_type, preview.orderType, setup?.orderType], amountOf) ?? 700;
  const payType = firstOfValues([draft.pay_type, preview.payType, setup?.payType], amountOf) ?? 5;
  const payTypes = withNumberOption(
    setup && setup.payTypes.length > 0
      ? setup.payTypes
      : fallbackPayTypes.map((row) => ({ ...row })),
    payType,
    fallbackPayTypes,
  );
  const orderTypes = sortOrderTypes(
    withNumberOption(orderTypeOptions(setup?.orderTypes ?? []), orderType, orderTypeOptions([])),
  );
  const addressId = firstOfValues([
    draft.address_id,
    preview.address_id,
    preview.addressId,
    setup?.addressId,
  ], amountOf);
  const draftAddressDisplay = firstOfValues([
    draft.address_display,
    preview.address_display,
    preview.addressDisplay,
    preview.receiverAddress,
    preview.address,
  ], idOf);
  let addresses = base.addresses;
  if (addressId !== null && !addresses.some((option) => option.value === addressId)) {
    const label = draftAddressDisplay || setupTexts.addressId(addressId);
    addresses = [{ value: addressId, label, name: '', mobile: '', lastUsed: false }, ...addresses];
  }
  // The setup's text names the setup's own address; a draft that chose another one never gets it.
  const addressDisplay =
    draftAddressDisplay ||
    addresses.find((option) => option.value === addressId)?.label ||
    (addressId === (setup?.addressId ?? null) ? (setup?.addressDisplay ?? '') : '');
  const chainId =
    firstOfValues([draft.chain_id, preview.chain_id, preview.chainId, setup?.chainId], amountOf);
  const chainName =
    firstOfValues(
      [draft.chain_name, preview.chain_name, preview.chainName, setup?.chainName],
      idOf,
    ) ||
    (chainId !== null ? setupTexts.chain(chainId) : setupTexts.notChain);
  // A coupon the draft names again is chosen once: it would count and show twice.
  const customerCoupons = Array.isArray(draft.customer_coupons)
    ? [...new Set(draft.customer_coupons.map(idOf).filter((value) => value !== ''))]
    : (setup?.customerCoupons ?? []);
  const coupons = [...base.couponOptions];
  for (const value of customerCoupons) {
    if (!coupons.some((option) => option.value === value)) {
      coupons.push({ value, label: value, extendCustomerCouponType: null });
    }
  }
  const forwardCompany =
    firstOfValues([draft.forward_company, preview.forwardCompany, setup?.forwardCompany], idOf)
      || null;
  let forwardCompanies =
    setup && setup.forwardCompanies.length > 0
      ? setup.forwardCompanies
      : fallbackForwardCompanies.map((row) => ({ ...row }));
  if (forwardCompany && !forwardCompanies.some((option) => option.value === forwardCompany)) {
    forwardCompanies = [...forwardCompanies, { value: forwardCompany, label: forwardCompany }];
  }
  const selectedTemp = asFields(draft.selected_temp_order);
  const tempOrderId = firstOfValues([
    draft.temp_order_id,
    draft.selected_temp_order_id,
    draft.selectedTempOrderId,
    selectedTemp.orderId,
    selectedTemp.order_id,
    selectedTemp.id,
    setup?.tempOrderId,
  ], amountOf);
  let temps = base.tempOrderOptions;
  if (tempOrderId !== null && !temps.some((option) => option.value === tempOrderId)) {
    const orderNo = firstOfValues([
      selectedTemp.orderNo,
      selectedTemp.order_no,
      selectedTemp.orderSn,
      selectedTemp.order_sn,
    ], idOf);
    const label =
      firstOfValues([selectedTemp.label, orderNo], idOf) || setupTexts.tempOrderLabel(tempOrderId);
    temps = [...temps, { value: tempOrderId, label, orderNo }];
  }
  const draftFlag = (snake: string, camel: string, own: boolean | undefined) =>
    flagOf(
      [draft[snake], preview[camel], own].find((value) => value !== null && value !== undefined),
    );
  const sfFlag = draftFlag('sf_flag', 'sfFlag', setup?.sfFlag);
  const invoiceFlag = draftFlag('invoice_flag', 'invoiceFlag', setup?.invoiceFlag);
  return {
    ...base,
    orderTypes,
    orderType,
    payTypes,
    payType,
    addresses,
    addressId,
    addressDisplay,
    chainId,
    chainName,
    couponOptions: coupons,
    customerCoupons,
    extendCustomerCouponType: firstOfValues([
      draft.extend_customer_coupon_type,
      setup?.extendCustomerCouponType,
    ], amountOf),
    forwardCompanies,
    forwardCompany,
    needTransshipment: needsTransshipment({ preview, pendingSubsteps: draft.pending_substeps }),
    tempOrderOptions: temps,
    tempOrderId,
    tempSaveFlag: draftFlag('temp_save_flag', 'tempSaveFlag', setup?.tempSaveFlag),
    sfFlag: orderType === 700 ? sfFlag : false,
    invoiceFlag: orderType === 700 || orderType === 800 ? invoiceFlag : false,
  };
}

// The operator's change applied to the setup, with the rules that tie fields together.
export function changeSetup(setup: PurchaseSetup, change: Partial<PurchaseSetup>): PurchaseSetup {
  const next = { ...setup, ...change };
  if ('orderType' in change) {
    if (next.orderType !== 700) next.sfFlag = false;
    if (next.orderType !== 700 && next.orderType !== 800) next.invoiceFlag = false;
  }
  if ('addressId' in change) {
    next.addressDisplay =
      next.addresses.find((option) => option.value === next.addressId)?.label ?? '';
  }
  if ('customerCoupons' in change) {
    next.extendCustomerCouponType = couponTypeOf(next.couponOptions, next.customerCoupons);
  }
  return next;
}

export function setupRequestBody(setup: PurchaseSetup) {
  const address = setup.addresses.find((option) => option.value === setup.addressId);
  const coupons = setup.customerCoupons ?? [];
  return {
    order_type: setup.orderType,
    pay_type: setup.payType || 5,
    address_id: setup.addressId ?? null,
    address_display: address?.label || setup.addressDisplay || null,
    customer_coupons: coupons,
    extend_customer_coupon_type: setup.extendCustomerCouponType ?? (coupons.length > 0 ? 2 : null),
    temp_save_flag: Boolean(setup.tempSaveFlag),
    invoice_flag: Boolean(setup.invoiceFlag),
    sf_flag: Boolean(setup.sfFlag),
    chain_id: setup.chainId ?? null,
    forward_company: setup.forwardCompany || null,
  };
}

export interface AutoSyncInput {
  sessionId: string | null;
  sessionStatus: string | null;
  draftState: unknown;
  setupState: PurchaseSetup | null;
  isReadonly: boolean;
  isSaving: boolean;
  alreadySynced: boolean;
}

const positive = (value: unknown) => {
  const number = amountOf(value);
  return number !== null && number > 0;
};

export function shouldAutoSyncSetup(input: AutoSyncInput): boolean {
  if (input.isReadonly || input.isSaving || input.alreadySynced || !input.sessionId) return false;
  const draft = asFields(input.draftState);
  const preview = asFields(draft.preview_result);
  const status =
    input.sessionStatus || idOf(draft.session_status) || idOf(draft.status) || 'active';
  const draftStatus = idOf(draft.draft_status) || idOf(draft.order_draft_status);
  if (status === 'closed' || status === 'expired') return false;
  if (draftStatus === 'submitted' || draftStatus === 'cancelled') return false;
  if (draftStatus === 'pending_confirm' && isFields(draft.preview_result)) return false;
  if ([draft.address_id, draft.addressId, preview.address_id, preview.addressId].some(positive))
    return false;
  return positive(input.setupState?.addressId);
}

export function setupSummaryText(setup: PurchaseSetup): string {
  const pay = setup.payTypes.find((option) => option.value === setup.payType)?.label ?? '';
  const count = setup.customerCoupons.length;
  const forward = setup.forwardCompanies.find(
    (option) => option.value === setup.forwardCompany,
  )?.label;
  const orderType =
    setup.orderType !== 700
      ? (setup.orderTypes.find((option) => option.value === setup.orderType)?.label ?? '')
      : '';
  return [
    pay,
    count > 0 ? setupTexts.coupons(count) : setupTexts.noCoupons,
    forward || setupTexts.noForward,
    orderType,
  ]
    .filter((part) => part !== '')
    .join(' · ');
}

export function missingSetupFields(
  setup: PurchaseSetup,
  { isTempExchangeOrder }: { isTempExchangeOrder: boolean },
) {
  const missing: string[] = [];
  if (setup.orderType === null || setup.orderType === undefined) missing.push('orderType');
  if ((setup.payType === null || setup.payType === undefined) && !isTempExchangeOrder)
    missing.push('payType');
  if (setup.addressId === null || setup.addressId === undefined) missing.push('address');
  if (setup.needTransshipment && !setup.forwardCompany) missing.push('forwardCompany');
  return missing;
}
