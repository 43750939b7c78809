import {
  asFields,
  firstGiven,
  firstOf,
  idOf,
  amountOf,
  listOf,
  type Fields,
} from '../fields/readers';
import { backendRequest } from '../host/fetch/backendRequest';
import { followPaths } from '../followups/followPaths';
import type { BackendCall } from '../followups/followRequests';
import { normalizeAuditRow } from './auditRows';

export const auditBizNoLimit = 50;

export interface AuditQuery {
  cursor?: string;
  wxid?: string;
  wxUin?: string;
  kinds?: string[] | string;
  bizNos?: string[] | string;
}

export interface AuditPage {
  items: Fields[];
  nextCursor: string;
  serverTime: number | null;
  hasMore: boolean;
}

function joinedList(value: string[] | string | undefined, limit?: number): string {
  if (typeof value === 'string') return value.trim();
  if (!Array.isArray(value)) return '';
  const entries = value.map((entry) => idOf(entry)).filter((entry) => entry !== '');
  return (limit === undefined ? entries : entries.slice(0, limit)).join(',');
}

export function auditRequestBody(query: AuditQuery): Record<string, unknown> {
  const body: Record<string, unknown> = {};
  if (query.cursor !== undefined && query.cursor !== null) body.cursor = query.cursor;
  const wxid = (query.wxid ?? '').trim();
  if (wxid !== '') body.wxid = wxid;
  if ((query.wxUin ?? '').trim() !== '') body.wxUin = query.wxUin;
  const kinds = joinedList(query.kinds);
  if (kinds !== '') body.kinds = kinds;
  const bizNos = joinedList(query.bizNos, auditBizNoLimit);
  if (bizNos !== '') body.bizNos = bizNos;
  return body;
}

export function readAuditPage(answer: unknown): AuditPage {
  const data = asFields(asFields(answer).data);
  return {
    items: listOf(data.list)
      .map(normalizeAuditRow)
      .filter((row): row is Fields => row !== null),
    nextCursor: firstOf(data, ['nextCursor', 'next_cursor'], idOf),
    serverTime: firstOf(data, ['serverTime', 'server_time'], amountOf),
    hasMore: firstGiven(data, ['hasMore', 'has_more'], { blankCounts: true }) === true,
  };
}

// Development only: "audit_mock=1" in the page address answers sample rows without a request.
export function auditMockOn(search: string): boolean {
  return import.meta.env.DEV && new URLSearchParams(search).get('audit_mock') === '1';
}

function auditMockPage(): AuditPage {
  return readAuditPage({
    data: {
      list: [
        { bizNo: 'DG20260101011', kind: 'order', auditStatus: 1, customerName: '林小姐' },
        { bizNo: 'DG20260101012', kind: 'order', auditStatus: 2, customerName: '周先生' },
        {
          bizNo: 'DG20260101013',
          kind: 'order',
          auditStatus: 3,
          rejectReason: '赠品超出活动额度',
          customerName: '陈女士',
        },
        { bizNo: 'CZ20260101014', kind: 'prepay_recharge', auditStatus: 1, amountYuan: 500 },
      ],
      nextCursor: 'mock-end',
    },
  });
}

export async function fetchAuditRows(
  query: AuditQuery,
  request: BackendCall = backendRequest,
): Promise<AuditPage> {
  if (auditMockOn(window.location.search)) return auditMockPage();
  const answer = await request(followPaths.auditList, {
    method: 'POST',
    body: auditRequestBody(query),
  });
  return readAuditPage(answer);
}
