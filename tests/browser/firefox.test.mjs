// The page's preparation in Firefox ESR, headless and with no driver (stock
// Firefox takes none that playwright-core speaks): a small test page served
// beside the page's files runs the page's own prepare-program.js on pictures
// made by ImageMagick, then opens the page itself and drops one on it, and
// posts back what it got; bmptable-prepare run natively on the same
// pictures with the same options must give the same status, messages and
// BASE.BMP, byte for byte. Exits with status 77, skipped, when Firefox ESR,
// ImageMagick, the built page or the native program is missing.
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { nativePrepare, servePage, skippedStatus, webDir } from './harness.mjs';

const firefox = process.env.FIREFOX ?? '/usr/bin/firefox-esr';
// Firefox's start on a fresh profile and every run together: about 5 s.
const timeLimit = 120_000;

function skip(why) {
  console.log(`skipped: ${why}`);
  process.exit(skippedStatus);
}
if (!existsSync(firefox)) skip(`no Firefox ESR at ${firefox} (Debian: firefox-esr)`);
if (!existsSync(join(webDir, 'prepare.wasm'))) skip(`no built page in ${webDir} (cmake --build --preset wasm)`);
if (!existsSync(nativePrepare)) skip(`no native bmptable-prepare at ${nativePrepare} (cmake --build --preset wasm)`);

const scratch = mkdtempSync(join(tmpdir(), 'bmptable-firefox-'));
process.on('exit', () => rmSync(scratch, { recursive: true, force: true }));
const pictures = join(scratch, 'pictures');
mkdirSync(pictures);
const made = spawnSync('/bin/sh', ['-c', `set -e
convert -size 300x200 gradient:red-blue -fill black -draw "circle 150 100 150 40" drawing.png
convert -size 256x200 gradient:"rgba(40,40,40,0.9)"-"rgba(220,220,220,0.2)" -fill "rgba(120,120,120,0.55)" -draw "circle 128 100 128 30" semi.png
convert -seed 7 -size 640x480 plasma:fractal -quality 85 photo.jpg
convert photo.jpg -orient RightTop turned.jpg
convert -size 60x40 xc:white -fill black -draw "rectangle 5,5 20,20" \\( -size 60x40 xc:white -fill black -draw "rectangle 30,10 45,25" \\) -delay 10 anim.gif
convert semi.png -define icon:auto-resize=32,16 icon.ico
convert semi.png alpha.pam
printf 'not a picture\\n' > text.txt
`], { cwd: pictures, encoding: 'utf8' });
if (made.error || made.status !== 0) skip(`ImageMagick could not make the pictures (Debian: imagemagick): ${made.stderr ?? made.error}`);

// Each picture with the words of bmptable-prepare it is prepared with.
const cases = [
  { name: 'drawing.png', words: [] },
  { name: 'drawing.png', words: ['--invert', '--fit', '--at=10,20'] },
  { name: 'semi.png', words: ['--threshold=49'] },
  { name: 'semi.png', words: ['--background=black', '--dither=atkinson'] },
  { name: 'photo.jpg', words: ['--dither=floyd-steinberg'] },
  { name: 'turned.jpg', words: ['--rotate=90', '--center'] },
  { name: 'anim.gif', words: ['--frame=2'] },
  { name: 'icon.ico', words: ['--opaque'] },
  { name: 'alpha.pam', words: [] },
  { name: 'text.txt', words: [] },
].map((run) => ({ ...run, base: run.name.replace(/\.[^.]*$/, '') }));
// The picture dropped on the page itself, prepared with its defaults.
const dropped = 'drawing.png';

// What the test page runs in Firefox.
const testPage = '<!DOCTYPE html><meta charset="utf-8"><iframe id="page" src="/index.html" width="1024" height="768"></iframe><script type="module" src="/firefox-test.mjs"></script>';
const testModule = `import { runPrepare } from './prepare-program.js';
const post = (result) => fetch('/result', { method: 'POST', body: JSON.stringify(result) });
const base64 = (bytes) => (bytes ? btoa(Array.from(bytes, (byte) => String.fromCharCode(byte)).join('')) : null);
const bytesOf = async (name) => new Uint8Array(await (await fetch('/pictures/' + name)).arrayBuffer());
const until = async (test) => { while (!test()) await new Promise((resolve) => setTimeout(resolve, 20)); };
try {
  const runs = [];
  for (const { name, words, base } of ${JSON.stringify(cases)}) {
    const run = await runPrepare(name, await bytesOf(name), words, base);
    runs.push({ status: run.status, messages: run.messages, bitmap: base64(run.files[base + '.BMP']) });
  }
  // The page itself: a picture dropped on it, prepared and converted.
  const frame = document.getElementById('page');
  await until(() => frame.contentDocument?.getElementById('page-state')?.textContent.startsWith('Ready'));
  const shown = frame.contentDocument;
  const transfer = new DataTransfer();
  transfer.items.add(new File([await bytesOf('${dropped}')], '${dropped}', { type: 'image/png' }));
  shown.querySelector('main').dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true }));
  await until(() => shown.getElementById('results').dataset.run !== '0' && shown.getElementById('table-head').textContent !== '');
  const page = {
    messages: [...shown.querySelectorAll('#prepare-report p, #prepare-advice p')].map((line) => line.textContent),
    status: shown.getElementById('status-code').textContent,
    entries: shown.getElementById('entry-count').textContent,
  };
  await post({ runs, page });
} catch (error) {
  await post({ error: String(error?.stack ?? error) });
}
`;

// What bmptable-prepare makes natively of the picture with the words.
function runNative({ name, words, base }) {
  const folder = mkdtempSync(join(scratch, 'native-'));
  writeFileSync(join(folder, name), readFileSync(join(pictures, name)));
  const run = spawnSync(nativePrepare, [...words, '--', name, base], { cwd: folder, encoding: 'utf8' });
  const bitmap = join(folder, `${base}.BMP`);
  return { status: run.status, messages: run.stderr.split('\n').filter(Boolean), bitmap: existsSync(bitmap) ? readFileSync(bitmap).toString('base64') : null };
}

// The formats a build reads, which the line on a file that is no picture
// names, differ between builds: the module's may lack some of the native's.
const sameFormats = (line) => line.replace(/\(it reads [^)]*\)/, '(it reads FORMATS)');

let firefoxRun = null;
let server = null;
const posted = await new Promise((resolve, reject) => {
  const timer = setTimeout(() => reject(new Error(`Firefox posted nothing in ${timeLimit / 1000} s`)), timeLimit);
  servePage({
    answer(request, response, path) {
      if (path === '/firefox-test.html') response.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' }).end(testPage);
      else if (path === '/firefox-test.mjs') response.writeHead(200, { 'Content-Type': 'text/javascript; charset=utf-8' }).end(testModule);
      else if (path.startsWith('/pictures/')) response.writeHead(200).end(readFileSync(join(pictures, path.slice('/pictures/'.length).replace(/[/\\]/g, ''))));
      else if (path === '/result' && request.method === 'POST') {
        const parts = [];
        request.on('data', (part) => parts.push(part));
        request.on('end', () => {
          response.end();
          clearTimeout(timer);
          resolve(JSON.parse(Buffer.concat(parts).toString('utf8')));
        });
      } else return false;
      return true;
    },
  }).then((served) => {
    server = served;
    const profile = join(scratch, 'profile');
    mkdirSync(profile);
    // A fresh profile that asks nothing and fetches nothing on its own.
    writeFileSync(join(profile, 'user.js'), [
      'browser.shell.checkDefaultBrowser', 'datareporting.policy.dataSubmissionEnabled', 'toolkit.telemetry.enabled',
      'app.update.enabled', 'browser.safebrowsing.malware.enabled', 'browser.safebrowsing.phishing.enabled', 'extensions.update.enabled',
    ].map((name) => `user_pref("${name}", false);\n`).join('') + 'user_pref("browser.startup.homepage_override.mstone", "ignore");\n');
    firefoxRun = spawn(firefox, ['--headless', '--no-remote', '--profile', profile, `${served.url}firefox-test.html`], { stdio: 'ignore', detached: true });
    firefoxRun.on('error', (error) => reject(error));
    firefoxRun.on('exit', (code, signal) => reject(new Error(`Firefox ended (${signal ?? `status ${code}`}) before it posted anything`)));
  }, reject);
}).finally(() => {
  // Firefox and the processes it started, as one group.
  if (firefoxRun?.pid) try { process.kill(-firefoxRun.pid, 'SIGKILL'); } catch { /* gone already */ }
  return server?.close();
});

assert.equal(posted.error, undefined, `in Firefox: ${posted.error}`);
cases.forEach((run, index) => {
  const native = runNative(run);
  const got = posted.runs[index];
  const what = `${run.name} ${run.words.join(' ')}`;
  assert.equal(got.status, native.status, `${what}: the status`);
  assert.deepEqual(got.messages.map(sameFormats), native.messages.map(sameFormats), `${what}: the messages`);
  assert.equal(got.bitmap, native.bitmap, `${what}: BASE.BMP differs from bmptable-prepare's`);
});
const native = runNative({ name: dropped, words: [], base: dropped.replace(/\.[^.]*$/, '') });
assert.deepEqual(posted.page.messages, native.messages, 'the page\'s preparation of the dropped picture');
assert.equal(posted.page.status, '0');
const ink = native.messages.find((line) => line.includes('pixels of ink')).match(/(\d+) pixels of ink/)[1];
assert.equal(posted.page.entries.replace(/\D/g, ''), ink, 'the entries shown');
console.log(`ok: ${cases.length} preparations and the page's own, in ${firefox}, as bmptable-prepare makes them`);
