// A base class with the state classes that apply: joinClasses(styles.tab, on && styles.tabOn).
export function joinClasses(...classes: (string | false | null | undefined)[]): string {
  return classes.filter(Boolean).join(' ');
}
