// Splits the page into the chunks that the embedded asset table expects: the page's own code
// (entry "index"), the component libraries ("vendor"), the markdown renderer with the element
// runtime ("markdown"), and the framework's page API (dynamic "core" and "window").
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';

const markdownRoots = ['react-markdown', 'remark-gfm', 'rehype-sanitize'];
const componentRoots = ['react', 'react-dom', 'antd', '@ant-design/icons', '@ant-design/x', 'dayjs'];
// Parts of the packages above that belong to the page's own set-up, hence to the entry chunk.
const entryModules = [/\/dayjs\/(plugin|locale)\//, /\/locale\/zh_CN\.js$/, /\/js-sha256\//];
const elementRuntime = /\/node_modules\/react\/(jsx-runtime\.js|cjs\/react-jsx-runtime\.)/;

function dependencyClosure(nodeModules: string, roots: string[]): Set<string> {
  const seen = new Set<string>();
  const visit = (name: string) => {
    const manifestPath = join(nodeModules, name, 'package.json');
    // A package installed only nested under another one is left to the default chunk.
    if (seen.has(name) || !existsSync(manifestPath)) return;
    seen.add(name);
    const manifest = JSON.parse(readFileSync(manifestPath, 'utf8'));
    Object.keys(manifest.dependencies ?? {}).forEach(visit);
  };
  roots.forEach(visit);
  return seen;
}

function packageOf(id: string): string | undefined {
  const match = /.*\/node_modules\/((?:@[^/]+\/)?[^/]+)/.exec(id);
  return match?.[1];
}

export function pageChunks(nodeModules: string): (id: string) => string | undefined {
  const components = dependencyClosure(nodeModules, componentRoots);
  const markdown = dependencyClosure(nodeModules, markdownRoots);
  return (id) => {
    if (entryModules.some((pattern) => pattern.test(id))) return undefined;
    if (elementRuntime.test(id)) return 'markdown';
    // Rollup's CommonJS helpers serve several chunks; left alone they would form a chunk of their own.
    if (id.startsWith('\0commonjsHelpers')) return 'vendor';
    const name = packageOf(id);
    if (name === undefined) return undefined;
    // Packages both trees use stay with the components: the component chunk never imports the
    // markdown chunk, so the two cannot form an import cycle.
    if (markdown.has(name) && !components.has(name)) return 'markdown';
    return 'vendor';
  };
}
