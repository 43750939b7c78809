import { describe, expect, it } from 'vitest';
import { headerStatus, type HeaderStatusInput } from './headerStatus';

const base: HeaderStatusInput = {
  loggedIn: true,
  protoBlocked: false,
  phase: 'idle',
  customer: null,
  displayName: '',
  pinned: false,
  serviceName: '客服小美',
  online: true,
  customerError: '',
  recognizing: false,
  chatWxId: '',
};
const customer = { wx_id: 'wx_a', nickname: '阿明', current_level: 'V3' };

describe('header status', () => {
  it.each<[string, Partial<HeaderStatusInput>, Record<string, unknown>]>([
    [
      'blocked',
      { protoBlocked: true, serviceName: '' },
      {
        mainText: '未绑定客服号',
        subText: '版本不兼容',
        showLogin: false,
        canSearch: false,
        dotOn: false,
      },
    ],
    [
      'logged out',
      { loggedIn: false, customer },
      { mainText: '客服小美', subText: '未登录', showLogin: true, canMore: false, level: '' },
    ],
    [
      'idle',
      {},
      { mainText: '未选择客户', subText: '客服小美 · 等待识别', subTextL1: '客服小美 · 等待识别' },
    ],
    [
      'recognizing',
      { phase: 'recognizing' },
      { mainText: '正在识别…', subText: '客服小美 · 识别中' },
    ],
    ['failed', { phase: 'failed' }, { mainText: '未识别到客户', subText: '客服小美 · 未识别' }],
    ['group', { phase: 'group' }, { mainText: '当前为群聊', subText: '客服小美 · 群聊不绑定' }],
    ['identified without a customer', { phase: 'identified' }, { subText: '客服小美 · 等待识别' }],
    [
      'bound',
      { phase: 'identified', customer, displayName: '明哥' },
      {
        mainText: '明哥',
        level: 'V3',
        subText: '客服小美 · 已识别',
        subTextL1: '明哥',
        showPin: false,
      },
    ],
    [
      'bound, clicked into a chat',
      { phase: 'identified', customer, recognizing: true },
      { mainText: '', subText: '客服小美 · 识别中', subTextL1: '阿明' },
    ],
    [
      'bound and pinned, no service record',
      {
        phase: 'identified',
        customer,
        displayName: '明哥',
        pinned: true,
        serviceName: '',
        online: false,
      },
      {
        showPin: true,
        subTextL1: '明哥 · 已固定',
        subPinnedText: '未绑定客服号 · 已固定 · 与当前会话不一致，切换会话后恢复跟随',
        dotOn: false,
      },
    ],
    [
      'pinned to the customer the chat names',
      { phase: 'identified', customer, pinned: true, chatWxId: 'wx_a' },
      { showPin: true, subTextL1: '阿明 · 已固定', subPinnedText: '' },
    ],
    [
      'pinned beside a chat that names another customer',
      { phase: 'identified', customer, pinned: true, chatWxId: 'wx_b' },
      { subPinnedText: '客服小美 · 已固定 · 与当前会话不一致，切换会话后恢复跟随' },
    ],
    [
      'network failure, whatever the phase',
      { phase: 'failed', customerError: 'network' },
      { subText: '客服小美 · 连接异常' },
    ],
    [
      'network failure with a customer',
      { phase: 'identified', customer, customerError: 'network', recognizing: true },
      { subText: '客服小美 · 连接异常', canSearch: true, canMore: true, showLogin: false },
    ],
  ])('%s', (_name, input, expected) => {
    expect(headerStatus({ ...base, ...input })).toMatchObject(expected);
  });
});
