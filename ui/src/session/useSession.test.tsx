import { act, renderHook } from '@testing-library/react';
import { expect, it } from 'vitest';
import { createPerfReporter } from '../perf/perfReporter';
import { initialUpgradeState } from '../upgrade/upgradeState';
import { createCustomerSession } from './customerSession';
import { initialHostView } from './hostInit';
import type { PageSnapshot } from './pageSession';
import { selectHeaderStatus, useCustomerSnapshot } from './useSession';

const never = () => new Promise<never>(() => {});
const customerSession = () =>
  createCustomerSession({
    api: {
      searchCustomers: never,
      findSellerAccount: never,
      loadProfile: never,
      addWorkTrajectory: never,
    },
    perf: createPerfReporter({ pageVersion: '', epoch: () => '', now: Date.now, onReport() {} }),
    now: Date.now,
    timers: { setTimeout: () => 0, clearTimeout() {} },
    nextFrame() {},
    cancelDraftFor() {},
    onAuthError() {},
    closePaneNow() {},
    returnFromPane() {},
  });

it('renders each new snapshot of the customer session', () => {
  const store = customerSession();
  const { result } = renderHook(() => useCustomerSnapshot(store));
  expect(result.current.session.phase).toBe('idle');
  act(() => store.retryRecognition());
  expect(result.current.session.phase).toBe('recognizing');
});

it('derives the header from both sessions', () => {
  const page: PageSnapshot = {
    authed: true,
    hostView: initialHostView,
    upgrade: initialUpgradeState,
    loginMessage: '',
    loggingIn: false,
  };
  const customer = customerSession().getSnapshot();
  expect(selectHeaderStatus(page, customer)).toMatchObject({
    mainText: '未选择客户',
    subText: '未绑定客服号 · 等待识别',
    dotOn: false,
  });
  const withAccount = { ...customer, serviceAccount: { wxId: 'svc', wx_name: '客服小美' } };
  expect(selectHeaderStatus(page, withAccount)).toMatchObject({
    subText: '客服小美 · 等待识别',
    dotOn: true,
  });
  expect(selectHeaderStatus({ ...page, authed: false }, withAccount)).toMatchObject({
    subText: '未登录',
    dotOn: false,
    showLogin: true,
  });
});
