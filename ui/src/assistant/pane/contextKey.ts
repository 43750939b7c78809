// The customer context the assistant works for: one customer of one work account.
export interface AssistantContext {
  customerWxId: string;
  csWxUin: string;
  csWxId: string;
}

export function assistantContextKey(context: AssistantContext): string {
  return [context.customerWxId, context.csWxUin, context.csWxId]
    .map((value) => (value ?? '').trim())
    .join('::');
}
