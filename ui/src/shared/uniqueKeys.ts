// React keys for rows whose identities may repeat (a backend may list an entry twice): the first
// keeps its identity, later ones add "#" and their count, so no row outlives a list without it.
export function uniqueKeys(identities: readonly string[]): string[] {
  const seen = new Map<string, number>();
  return identities.map((identity) => {
    const count = seen.get(identity) ?? 0;
    seen.set(identity, count + 1);
    return count === 0 ? identity : `${identity}#${count}`;
  });
}
