import tokens from './tokens.json';

export type DesignTokenName = keyof typeof tokens;

// The design tokens by custom-property name, in stylesheet order; durations in milliseconds.
export const designTokens: Readonly<Record<DesignTokenName, string>> = tokens;
