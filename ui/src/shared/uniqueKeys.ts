// React keys for rows whose identities may repeat (a backend may list an entry twice): the first
// keeps its identity, later ones add "#" and a count, passing over any key an identity of the list
// already is (one may itself end in "#1"), so no row outlives a list without it.
export function uniqueKeys(identities: readonly string[]): string[] {
  const taken = new Set(identities);
  const firstSeen = new Set<string>();
  return identities.map((identity) => {
    if (!firstSeen.has(identity)) {
      firstSeen.add(identity);
      return identity;
    }
    let count = 1;
    while (taken.has(`${identity}#${count}`)) count += 1;
    const key = `${identity}#${count}`;
    taken.add(key);
    return key;
  });
}
