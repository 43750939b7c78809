// The page's error kinds, told apart by `name`.
export class ToolbarAuthError extends Error {
  override readonly name = 'ToolbarAuthError';
  readonly generation: number | null;
  constructor(generation: number | null) {
    super('unauthorized');
    this.generation = generation;
  }
}

export class ToolbarNetworkError extends Error {
  override readonly name = 'ToolbarNetworkError';
}

export class CredentialHandoffError extends Error {
  override readonly name = 'CredentialHandoffError';
  constructor(path: string) {
    super(`credential handoff missing before cookie-bearing request: ${path}`);
  }
}

// "http_<status>": a non-2xx answer; streams also carry the upstream error text.
export class HttpStatusError extends Error {
  readonly status: number;
  readonly detail?: string;
  constructor(status: number, detail?: string) {
    super(`http_${status}`);
    this.status = status;
    if (detail !== undefined) this.detail = detail;
  }
}
