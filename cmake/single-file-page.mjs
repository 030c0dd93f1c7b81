// Makes bmptable.html, the page as one file that works opened straight from
// disk: its ES modules joined into one inline module script, each in a
// function of its own; its style sheet and icon inline; its WebAssembly and
// example inline as base64 in place of assets.js; the page's content
// security policy pinned to the hashes of the inline script and style.
//   node single-file-page.mjs WEB_DIR OUTPUT
// Fails, with a message, on an import or export it does not know how to join.
import { createHash } from 'node:crypto';
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

const [webDir, output] = process.argv.slice(2);
const read = (name) => readFileSync(join(webDir, name));
const inlined = ['bmptable.wasm', 'prepare.wasm', 'finish.wasm', 'FUJI.BMP'];
const adviceStart = "export function servingAdvice()";

// The single-file page's own assets.js: the files inline.
function inlineAssets() {
  const assets = read('assets.js').toString();
  const advice = assets.slice(assets.indexOf(adviceStart));
  const files = Object.fromEntries(inlined.map((name) => [name, read(name).toString('base64')]));
  return `const files = ${JSON.stringify(files)};
export async function assetBytes(name) {
  if (!(name in files)) throw new Error(\`this page holds no \${name}\`);
  return Uint8Array.from(atob(files[name]), (character) => character.charCodeAt(0));
}
${advice}`;
}

const importLine = /^import\s+(?:(\w+)|\{([^}]*)\})\s+from\s+'\.\/([\w.-]+\.js)';\s*$/;
const exportDeclaration = /^export\s+(?:async\s+)?(?:function\*?|const|let|var|class)\s+([\w$]+)/;
const exportList = /^export\s*\{([^}]*)\};?\s*$/;
const exportDefault = /^export\s+default\s+([\w$]+);?\s*$/;

const seen = new Set();
const joined = []; // the code of each module's function, each after those it imports

// Turns module name into a function that gives its exports, after the
// modules it imports; throws on an import or export it does not know.
function joinModule(name) {
  if (seen.has(name)) return;
  seen.add(name);
  const source = name === 'assets.js' ? inlineAssets() : read(name).toString();
  const exported = [];
  const body = source.split('\n').map((line) => {
    if (/^\s*import[\s{]/.test(line)) {
      const match = importLine.exec(line);
      if (!match) throw new Error(`${name}: cannot join the import: ${line}`);
      joinModule(match[3]);
      const from = `modules[${JSON.stringify(match[3])}]`;
      if (match[1]) return `const ${match[1]} = ${from}.default;`;
      const names = match[2].split(',').map((part) => part.trim()).filter(Boolean).map((part) => part.replace(/\s+as\s+/, ': '));
      return `const { ${names.join(', ')} } = ${from};`;
    }
    if (!line.startsWith('export')) return line;
    let match = exportDeclaration.exec(line);
    if (match) {
      exported.push(match[1]);
      return line.replace(/^export\s+/, '');
    }
    if ((match = exportList.exec(line))) {
      for (const part of match[1].split(',').map((text) => text.trim()).filter(Boolean)) {
        const [local, as = local] = part.split(/\s+as\s+/);
        exported.push(as === local ? local : `${as}: ${local}`);
      }
      return '';
    }
    if ((match = exportDefault.exec(line))) {
      exported.push(`default: ${match[1]}`);
      return '';
    }
    throw new Error(`${name}: cannot join the export: ${line}`);
  });
  if (/\bimport\s*\(/.test(source)) throw new Error(`${name}: cannot join a dynamic import`);
  joined.push(`modules[${JSON.stringify(name)}] = (() => {\n${body.join('\n')}\nreturn { ${exported.join(', ')} };\n})();`);
}

joinModule('main.js');
let script = `const modules = {};\n${joined.join('\n')}\n`;
if (/<\/script/i.test(script)) throw new Error('the joined script holds "</script"');
const style = read('page.css').toString();
const hash = (text) => `'sha256-${createHash('sha256').update(text).digest('base64')}'`;
const icon = `data:image/svg+xml;base64,${read('icon.svg').toString('base64')}`;

let html = read('index.html').toString();
const replace = (from, to) => {
  if (!html.includes(from)) throw new Error(`index.html has no ${from}`);
  html = html.replace(from, () => to);
};
replace('<link rel="stylesheet" href="page.css">', `<style>${style}</style>`);
replace('<script type="module" src="main.js"></script>', `<script type="module">${script}</script>`);
replace('href="icon.svg"', `href="${icon}"`);
replace("script-src 'self'", `script-src ${hash(script)}`);
replace("style-src 'self'", `style-src ${hash(style)}`);
replace("connect-src 'self'", "connect-src 'none'");
replace("img-src 'self' blob:", 'img-src data: blob:');
writeFileSync(output, html);
