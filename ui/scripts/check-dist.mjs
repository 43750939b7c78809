// Checks one build of the page: the seven files the shell embeds, the document's exact shape, the
// design tokens in the stylesheet, and that the framework's page API is only loaded on demand.
// Usage: node scripts/check-dist.mjs [dist folder]
import { readdirSync, readFileSync } from 'node:fs';
import { join, relative } from 'node:path';
import { fileURLToPath } from 'node:url';
import { JSDOM } from 'jsdom';

const ui = fileURLToPath(new URL('..', import.meta.url));
const dist = process.argv[2] ?? join(ui, 'dist');
const problems = [];
const check = (ok, problem) => {
  if (!ok) problems.push(problem);
};

function listFiles(folder) {
  return readdirSync(folder, { withFileTypes: true }).flatMap((entry) => {
    const path = join(entry.parentPath ?? entry.path, entry.name);
    return entry.isDirectory() ? listFiles(path) : [relative(dist, path)];
  });
}

// The seven files, by role.
const hashed = (name, extension) => new RegExp(`^assets/${name}-[A-Za-z0-9_-]{8}\\.${extension}$`);
const roles = {
  document: /^index\.html$/,
  stylesheet: hashed('index', 'css'),
  main: hashed('index', 'js'),
  components: hashed('vendor', 'js'),
  markdown: hashed('markdown', 'js'),
  core: hashed('core', 'js'),
  window: hashed('window', 'js'),
};
const files = listFiles(dist).sort();
check(files.length === 7, `expected 7 files, found ${files.length}: ${files.join(', ')}`);
const file = {};
for (const [role, pattern] of Object.entries(roles)) {
  const matches = files.filter((name) => pattern.test(name));
  check(matches.length === 1, `expected one ${role} file matching ${pattern}, found ${matches.length}`);
  file[role] = matches[0];
}
if (Object.values(file).includes(undefined)) finish();

const read = (name) => readFileSync(join(dist, name), 'utf8');

// The document.
const html = read(file.document);
const { document } = new JSDOM(html).window;
check(/^<!DOCTYPE html>/i.test(html), 'the document does not start with <!DOCTYPE html>');
check(document.documentElement.getAttribute('lang') === 'zh', 'the root element is not lang "zh"');
const expectedHead = [
  ['META', { charset: 'UTF-8' }],
  ['META', { 'http-equiv': 'X-UA-Compatible', content: 'IE=edge' }],
  [
    'META',
    {
      name: 'viewport',
      content: 'width=device-width, initial-scale=1.0, maximum-scale=1.0, user-scalable=0',
    },
  ],
  ['TITLE', {}, '沃尼克侧边栏'],
  ['SCRIPT', { type: 'module', crossorigin: '', src: `./${file.main}` }],
  ['LINK', { rel: 'modulepreload', crossorigin: '', href: `./${file.components}` }],
  ['LINK', { rel: 'modulepreload', crossorigin: '', href: `./${file.markdown}` }],
  ['LINK', { rel: 'stylesheet', crossorigin: '', href: `./${file.stylesheet}` }],
];
const head = [...document.head.children];
check(head.length === expectedHead.length, `the head holds ${head.length} elements, not 8`);
expectedHead.forEach(([tag, attributes, text], index) => {
  const element = head[index];
  const shown = element?.outerHTML ?? 'nothing';
  check(element?.tagName === tag, `head element ${index + 1} is ${shown}, expected a ${tag}`);
  const actual = Object.fromEntries([...(element?.attributes ?? [])].map((a) => [a.name, a.value]));
  check(
    JSON.stringify(actual) === JSON.stringify(attributes),
    `head element ${index + 1} is ${shown}, expected attributes ${JSON.stringify(attributes)}`,
  );
  if (text !== undefined) check(element?.textContent === text, `the title is ${shown}`);
});
const body = [...document.body.childNodes].filter((n) => n.nodeType !== 3 || n.data.trim() !== '');
check(
  body.length === 1 && body[0].outerHTML === '<div id="root"></div>',
  `the body holds more than an empty #root: ${document.body.innerHTML.trim()}`,
);
check(
  [...document.scripts].every((script) => script.src !== '' && script.textContent === ''),
  'the document has an inline script',
);
check(document.querySelector('style, [style]') === null, 'the document has an inline style');

// The design tokens: the stylesheet's :root block is the token table, in order, values as written.
const tokens = JSON.parse(readFileSync(join(ui, 'src/theme/tokens.json'), 'utf8'));
const rootBlock = /:root\s*\{([^}]*)\}/.exec(read(file.stylesheet))?.[1] ?? '';
const declared = rootBlock
  .split(';')
  .map((declaration) => declaration.trim())
  .filter((declaration) => declaration !== '')
  .map((declaration) => {
    const colon = declaration.indexOf(':');
    return [declaration.slice(0, colon).trim(), declaration.slice(colon + 1).trim()];
  });
check(
  JSON.stringify(declared) === JSON.stringify(Object.entries(tokens)),
  'the stylesheet :root block differs from src/theme/tokens.json (names, order or values)',
);

// Script imports: the page API only by dynamic import from the main module.
const imports = (name) => {
  const code = read(name);
  const specifiers = (pattern) => new Set([...code.matchAll(pattern)].map((m) => m[1]));
  return {
    static: specifiers(/(?:\bfrom|\bimport)\s*["']\.\/([^"']+)["']/g),
    dynamic: specifiers(/\bimport\(\s*["']\.\/([^"']+)["']\s*\)/g),
  };
};
const base = (role) => file[role].slice('assets/'.length);
const main = imports(file.main);
for (const role of ['components', 'markdown']) {
  check(main.static.has(base(role)), `the main module does not import the ${role} chunk`);
}
for (const role of ['core', 'window']) {
  check(main.dynamic.has(base(role)), `the main module does not load the ${role} API on demand`);
  for (const importer of ['main', 'components', 'markdown', 'core']) {
    const found = imports(file[importer]).static.has(base(role));
    check(!found, `the ${importer} chunk imports the ${role} API statically`);
  }
}
check(imports(file.window).static.has(base('core')), 'the window API does not import the core API');

finish();

function finish() {
  for (const problem of problems) console.error(`page build output: ${problem}`);
  console.log(problems.length === 0 ? `page build output in ${dist}: ok` : `${problems.length} problem(s)`);
  process.exit(problems.length === 0 ? 0 : 1);
}
