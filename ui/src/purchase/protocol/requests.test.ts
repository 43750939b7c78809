import { beforeEach, describe, expect, it } from 'vitest';
import { choiceText, streamFailureText } from './eventTexts';
import { purchaseHeaders } from './headers';
import {
  chooseModel,
  defaultPurchaseModel,
  fallbackModelChoice,
  readModelCatalogue,
} from './modelChoice';
import { createSessionBody, replenishBody, screenshotUploadAddress } from './requests';

describe('request parts', () => {
  beforeEach(() => localStorage.clear());

  it('sends operator headers only with a user id and a token', () => {
    localStorage.setItem('token', 'tok');
    expect(purchaseHeaders({ wxId: ' svc ', wx_uin: 12 })).toBeNull();
    localStorage.setItem('user_uid', ' 8 ');
    expect(purchaseHeaders({ wxId: ' svc ', wx_uin: 12 })).toEqual({
      'X-Operator-Id': '8',
      'X-Operator-WxId': 'svc',
      'X-Operator-WxUin': '12',
      'X-User-Token': 'tok',
    });
  });

  it.each([
    ['42', { customer_wx_id: 'c', force_new: true, customer_erp_id: 42 }],
    ['4.5', { customer_wx_id: 'c', force_new: true }],
    ['0', { customer_wx_id: 'c', force_new: true }],
    ['', { customer_wx_id: 'c', force_new: true }],
  ])('creates a session for ERP id %j', (erpId, body) => {
    expect(createSessionBody('c', erpId)).toEqual(body);
  });

  const fallback = '/ai-api/v1/purchase/v1/sessions/S%2F1/prepay-screenshots';
  it.each([
    ['/v1/purchase/v1/sessions/S1/uploads', '/ai-api/v1/purchase/v1/sessions/S1/uploads'],
    ['/v1/purchase/../../api/login', fallback],
    ['/v1/%2e%2e/admin', fallback],
    // A browser reads a backslash as a slash and drops tabs and line breaks from an address.
    ['/v1/purchase/..\\..\\api/login', fallback],
    ['/v1/purchase/.\t./.\n./api/login', fallback],
    // ...and strips control characters and spaces from both ends of it.
    ['/v1/.. ', fallback],
    ['/v1/..\u0000', fallback],
    ['/api/upload', fallback],
    [null, fallback],
  ])('uploads screenshots given %j to %s', (uploadPath, address) => {
    expect(screenshotUploadAddress('S/1', uploadPath)).toBe(address);
  });

  it('names the source order by id when known, else by number', () => {
    expect(
      Object.entries(replenishBody({ orderNo: 'A1', orderId: '77', targetOrderType: 700 })),
    ).toEqual([
      ['target_order_type', 700],
      ['source_order_id', 77],
    ]);
    expect(replenishBody({ orderNo: 'A1', targetOrderType: 18 })).toEqual({
      target_order_type: 18,
      source_order_no: 'A1',
    });
  });
});

describe('model choice', () => {
  const catalogue = (variants: object[], extra: object = {}) => ({
    providers: [{ key: 'p', variants }],
    ...extra,
  });
  it.each([
    ['the answer’s default', catalogue([{ key: 'a' }, { key: 'b' }], { default: 'b' }), 'b'],
    ['a marked variant', catalogue([{ key: 'a' }, { key: 'b', is_default: true }]), 'b'],
    [
      'the preferred model',
      catalogue([{ key: 'a' }, { key: 'opencode:deepseek-v4.1-flash' }]),
      'opencode:deepseek-v4.1-flash',
    ],
    ['the first variant', catalogue([{ key: 'a' }, { key: 'b' }]), 'a'],
  ])('takes %s', (_name, answer, model) => {
    expect(chooseModel(readModelCatalogue(answer)!)).toBe(model);
  });

  it('reads a catalogue without variants as unreadable and falls back to an image model', () => {
    expect(readModelCatalogue({ providers: [{ key: 'p', variants: [] }] })).toBeNull();
    expect(fallbackModelChoice(defaultPurchaseModel)).toBe('opencode:deepseek-v4.1-flash');
    expect(defaultPurchaseModel.providers[0].variants[0].supports_images).toBe(true);
  });
});

describe('stream failure texts', () => {
  it.each([
    [new Error('stream_inactivity_timeout'), '读取响应失败'],
    [{ status: 502, detail: '' }, '请求失败（502）'],
    [{ status: 400, detail: '{"detail":"图片太多"}' }, '请求失败（400）：图片太多'],
    [
      { status: 422, detail: '{"message":[{"message":"缺地址"},{"msg":""}]}' },
      '请求失败（422）：缺地址',
    ],
    [{ status: 500, detail: 'x'.repeat(130) }, `请求失败（500）：${'x'.repeat(120)}`],
    [{ status: 409, detail: '{"detail":" ","message":"草稿已提交"}' }, '请求失败（409）：草稿已提交'],
    [{ status: 409, detail: '{"detail":"\\n","message":""}' }, '请求失败（409）'],
    [
      { status: 422, detail: '{"detail":[{"msg":" ","message":"缺地址"},{"msg":"缺电话"}]}' },
      '请求失败（422）：缺地址；缺电话',
    ],
    [
      { status: 409, detail: '{"detail":[{"msg":" "}],"message":"草稿已提交"}' },
      '请求失败（409）：草稿已提交',
    ],
    [
      { status: 409, detail: '{"detail":{"code":7},"message":"草稿已提交"}' },
      '请求失败（409）：草稿已提交',
    ],
    [{ status: 409, detail: '{"detail":{"code":7}}' }, '请求失败（409）：{"detail":{"code":7}}'],
    [{ status: 422, detail: '{"detail":[{"msg":""}],"message":" "}' }, '请求失败（422）'],
  ])('of %j reads %s', (failure, text) => {
    expect(streamFailureText(failure)).toBe(text);
  });
});

describe('option questions', () => {
  it('list the options that have words and leave out the rest', () => {
    const options = ['大', ' ', { label: '小' }, { value: 2 }, {}, null, [], { label: ' ' }];
    expect(choiceText(' ', options)).toBe(
      '请从以下选项中选择\n\n1. 大\n2. 小\n3. 2\n\n请直接回复选项内容',
    );
  });
});
