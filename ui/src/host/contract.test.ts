import { readFileSync } from 'node:fs';
import { describe, expect, it } from 'vitest';

const read = (path: string) => readFileSync(new URL(path, import.meta.url));

describe('host contract copy', () => {
  it('is byte for byte the document the shell embeds', () => {
    const shellCopy = read('../../../shell/contract/host_contract.json');
    const pageCopy = read('./contract.json');
    expect(pageCopy.equals(shellCopy), 'copy shell/contract/host_contract.json here').toBe(true);
  });
});
