// The progress pane lists only the open customer's follow-ups, never another customer's.
import type { FollowTodo } from '../../followups/followTodo';

export function customerFollowups(
  items: readonly FollowTodo[],
  customerWxId: string,
): FollowTodo[] {
  const wxId = customerWxId.trim();
  if (wxId === '') return [];
  return items.filter((item) => item.customerWxId.trim() === wxId);
}
