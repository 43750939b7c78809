import { asFields, firstOf, amountOf, listOf, firstOfEach } from '../fields/readers';
import { backendRequest, type BackendRequestOptions } from '../host/fetch/backendRequest';
import { followPaths } from './followPaths';
import { readFollowTodo, sortByChange, todoIdentity, type FollowTodo } from './followTodo';

export type BackendCall = (path: string, options: BackendRequestOptions) => Promise<unknown>;

export interface FollowTodoList {
  items: FollowTodo[];
  serverTime: number | null;
}

export async function fetchFollowTodos(
  { wxid, kinds }: { wxid: string; kinds?: string[] },
  request: BackendCall = backendRequest,
): Promise<FollowTodoList> {
  if (!wxid) return { items: [], serverTime: null };
  const body: Record<string, unknown> = { wxid };
  if (kinds && kinds.length > 0) body.kinds = kinds.join(',');
  const data = asFields(asFields(await request(followPaths.list, { method: 'POST', body })).data);
  const items = firstOfEach(
    listOf(data.list)
      .map(readFollowTodo)
      .filter((item): item is FollowTodo => item !== null),
    todoIdentity,
  );
  return {
    items: sortByChange(items),
    serverTime: firstOf(data, ['serverTime', 'server_time'], amountOf),
  };
}

export type MarkAction = 'add' | 'remove';

export interface MarkInput {
  action?: MarkAction;
  orderNo?: string;
  mallSn?: string;
  markType?: number;
  bizType?: number;
}

export interface MarkParams {
  bizType: number;
  bizKey: string;
  markType: number;
  action: MarkAction;
}

export const markTypes = {
  paySent: 1,
  supplementPending: 2,
  renamed: 3,
  paidEarly: 4,
  rejectionHandled: 5,
} as const;

// A mall serial number keys the mark (biz type 2) for a mall order or a rename; otherwise the
// order number does.
export function buildMarkRequest(input: MarkInput): MarkParams | null {
  const markType = input.markType ?? 0;
  if (!markType) return null;
  const action: MarkAction = input.action === 'remove' ? 'remove' : 'add';
  const mallSn = (input.mallSn ?? '').trim();
  if ((input.bizType === 2 || markType === 3) && mallSn !== '') {
    return { bizType: 2, bizKey: mallSn, markType, action };
  }
  const orderNo = (input.orderNo ?? '').trim();
  if (orderNo === '') return null;
  return { bizType: input.bizType ?? 1, bizKey: orderNo, markType, action };
}

export async function sendFollowMark(
  { wxid, params }: { wxid: string; params: MarkParams | null },
  request: BackendCall = backendRequest,
): Promise<boolean> {
  if (!params || !wxid) return false;
  const answer = asFields(
    await request(followPaths.mark, { method: 'POST', body: { ...params, wxid } }),
  );
  return answer.data === true || answer.data === 'true' || answer.data === 1;
}
