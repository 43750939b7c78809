// Backend paths of the follow-up list, its marks and the audit list.
export const followPaths = {
  list: '/api/forward/erp/serviceWorkbench/followup/v1/list',
  mark: '/api/forward/erp/serviceWorkbench/followup/v1/mark',
  auditList: '/api/forward/erp/serviceWorkbench/audit/v1/list',
} as const;
