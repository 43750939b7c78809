// The operator's work-trajectory records.
import { sha256 } from 'js-sha256';
import { backendRequest } from '../host/fetch/backendRequest';
import { readItem, readToken } from '../host/auth/loginStorage';
import { apiPaths } from './paths';

export interface WorkTrajectory {
  module: string;
  action?: string;
  target?: string;
  category: string | number;
  customerWxId?: string;
  data?: unknown;
  success: boolean | number;
  wxUin?: string;
}

// The record names the login by its digest: a backend log is no place for the token itself.
export function trajectoryBody(entry: WorkTrajectory, now = Date.now()) {
  const token = readToken();
  return {
    csUid: readItem('uid') ?? 0,
    csName: readItem('nickname') ?? '',
    wxUin: entry.wxUin ?? '',
    sessionId: token === '' ? '' : sha256(token),
    module: entry.module,
    action: entry.action ?? '',
    target: entry.target ?? '',
    category: entry.category,
    customerWxId: entry.customerWxId ?? '',
    payload: entry.data === undefined || entry.data === null ? '' : JSON.stringify(entry.data),
    success: entry.success,
    ts: now,
  };
}

export function addWorkTrajectory(entry: WorkTrajectory) {
  return backendRequest(apiPaths.workTrajectoryAdd, {
    method: 'POST',
    body: trajectoryBody(entry),
  });
}
