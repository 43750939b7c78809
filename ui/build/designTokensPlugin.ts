// Serves the design tokens as the stylesheet's `:root` custom properties, generated from the
// same table that the main module carries, so the two can never drift apart.
import { readFileSync } from 'node:fs';
import type { Plugin } from 'vite';

export const designTokensModuleId = 'virtual:design-tokens.css';
const resolvedId = `\0${designTokensModuleId}`;

export function designTokensCss(tokens: Readonly<Record<string, string>>): string {
  const declarations = Object.entries(tokens).map(([name, value]) => `  ${name}: ${value};\n`);
  return `:root {\n${declarations.join('')}}\n`;
}

export function designTokensPlugin(tokensPath: string): Plugin {
  return {
    name: 'design-tokens',
    resolveId(id) {
      return id === designTokensModuleId ? resolvedId : undefined;
    },
    load(id) {
      if (id !== resolvedId) return undefined;
      this.addWatchFile(tokensPath);
      return designTokensCss(JSON.parse(readFileSync(tokensPath, 'utf8')));
    },
  };
}
