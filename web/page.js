// Runs bmptable, compiled to WebAssembly, on the bitmap the user opens, and
// shows its console, its exit status, the pixels it reads and the table it
// writes. Everything happens in this page: the bitmap is never sent anywhere.
'use strict';

(() => {
  // Where bmptable reads the pixels, whatever the header says: 256 rows of
  // 32 bytes, one bit per pixel, from byte 62 on.
  const pixelsFrom = 62;
  const rowCount = 256;
  const rowBytes = 32;
  const pixelByteCount = rowCount * rowBytes;
  const lastRowLabel = rowCount - 1;
  const tableLinesShown = 12;
  const axisStep = 32;

  // What each of bmptable's messages means, for a run on base.
  const messages = new Map([
    ['画像サイズが２５６×２５６じゃありません！', {
      kind: 'warning',
      explain: () => 'The header says the picture is not 256 × 256. It is read as 256 rows of 32 bytes all the same, so the table may not be the picture.',
    }],
    ['モノクロじゃありません！', {
      kind: 'warning',
      explain: () => 'The picture is not 1 bit per pixel. Its bytes are read as 1-bit rows all the same, so the table may not be the picture.',
    }],
    ['画像データのオフセットが６２じゃありません！', {
      kind: 'warning',
      explain: () => 'The header puts the pixel data elsewhere than at byte 62 (a larger header or colour table). The rows are read from byte 62 all the same, so the table is shifted.',
    }],
    ['無圧縮じゃありません！', {
      kind: 'stop',
      explain: (base) => `The picture is compressed: the run stops here, no pixel is read, and no ${base}.C is written.`,
    }],
    ['EOFです！', {
      kind: 'stop',
      explain: (base) => `The file ended before 256 rows: the table is not finished, so no ${base}.C is written.`,
    }],
    ['ファイルが読めません。', {
      kind: 'stop',
      explain: (base) => `Reading ${base}.BMP failed before its end: the table is not finished, so no ${base}.C is written.`,
    }],
    ['ファイルに書き込めません。', {
      kind: 'error',
      explain: (base) => `The whole table could not be written, so no ${base}.C is left.`,
    }],
    ['ファイル名を指定してください。', {
      kind: 'error',
      explain: () => 'No base name was given.',
    }],
    ['ファイルが開けません。', {
      kind: 'error',
      explain: (base) => `${base}.BMP cannot be opened.`,
    }],
    ['ファイルが作成できません。', {
      kind: 'error',
      explain: (base) => `${base}.C cannot be created.`,
    }],
  ]);
  const kindLabels = { warning: 'Warning', stop: 'Stop', error: 'Error' };

  const element = (id) => document.getElementById(id);
  const shiftJis = new TextDecoder('shift_jis');
  const numberFormat = new Intl.NumberFormat('en');

  // Compiled once; every run gets an instance of its own.
  const program = fetch('bmptable.wasm')
    .then((response) => {
      if (!response.ok) throw new Error(`bmptable.wasm: HTTP ${response.status}`);
      return response.arrayBuffer();
    })
    .then((bytes) => WebAssembly.compile(bytes));

  // Runs bmptable BASE on a fresh instance whose file system holds only
  // BASE.BMP; gives the console bytes, the exit status and BASE.C, or null
  // for BASE.C when the program did not create it. Rejects when the program
  // could not be loaded or instantiated.
  async function runBmptable(base, bitmap) {
    const compiled = await program;
    const consoleBytes = [];
    const instance = await createBmptable({
      stdout: (byte) => consoleBytes.push(byte & 0xff),
      stderr: () => {},
      print: () => {},
      printErr: () => {},
      instantiateWasm(imports, receive) {
        WebAssembly.instantiate(compiled, imports).then((made) => receive(made, compiled));
        return {};
      },
    });
    instance.FS.mkdir('/run');
    instance.FS.chdir('/run');
    instance.FS.writeFile(`${base}.BMP`, bitmap);
    const status = instance.callMain([base]);
    let table = null;
    try {
      table = instance.FS.readFile(`${base}.C`);
    } catch {
      // Not created: the console says why.
    }
    return { status, console: Uint8Array.from(consoleBytes), table };
  }

  // The text lines of Shift-JIS bytes with CR LF line ends; a byte that is
  // no Shift-JIS becomes U+FFFD.
  function textLines(bytes) {
    const lines = shiftJis.decode(bytes).split('\r\n');
    if (lines[lines.length - 1] === '') lines.pop();
    return lines;
  }

  // Lists the console lines, each message marked and explained; cannot fail.
  function showConsole(lines, base) {
    const list = element('console-lines');
    list.replaceChildren();
    for (const line of lines) {
      const item = document.createElement('li');
      item.className = 'console-line';
      const text = document.createElement('code');
      text.className = 'text';
      text.lang = 'ja';
      text.textContent = line;
      item.append(text);
      const message = messages.get(line);
      if (message) {
        item.classList.add(message.kind);
        const explanation = document.createElement('span');
        explanation.className = 'explanation';
        const label = document.createElement('strong');
        label.textContent = `${kindLabels[message.kind]}: `;
        explanation.append(label, message.explain(base));
        item.append(explanation);
      }
      list.append(item);
    }
  }

  // What the exit status means, given the console of the run; a status
  // bmptable never gives is said to be one.
  function statusMeaning(status, lines, base) {
    const said = (text) => lines.includes(text);
    if (status === 0) {
      const warned = lines.some((line) => messages.get(line)?.kind === 'warning');
      return `success: the table was written whole as ${base}.C${warned ? ', in spite of the warnings' : ''}.`;
    }
    if (status !== 255) return 'not a status bmptable gives.';
    if (said('無圧縮じゃありません！')) return `failure: the bitmap is compressed, so no ${base}.C is written.`;
    if (said('EOFです！')) return `failure: the bitmap ended early, so no ${base}.C is written.`;
    if (said('ファイルが読めません。')) return `failure: ${base}.BMP could not be read, so no ${base}.C is written.`;
    if (said('ファイルが開けません。')) return `failure: ${base}.BMP could not be opened.`;
    if (said('ファイルが作成できません。')) return `failure: ${base}.C could not be created.`;
    return `failure: writing ${base}.C failed, so none is left.`;
  }

  // The colours of the legend, set once in page.css, as [r, g, b]; NaNs when
  // the property is not #rrggbb.
  function legendColour(name) {
    const hex = getComputedStyle(document.documentElement).getPropertyValue(`--${name}`).trim();
    return [1, 3, 5].map((at) => parseInt(hex.slice(at, at + 2), 16));
  }

  // The stored bit of pixel (x, y), y being the row's label in the table;
  // null past the end of the file.
  function storedBit(bitmap, x, y) {
    const at = pixelsFrom + (lastRowLabel - y) * rowBytes + (x >> 3);
    return at < bitmap.length ? (bitmap[at] >> (7 - (x & 7))) & 1 : null;
  }

  // Draws the 256 x 256 pixels as bmptable reads them, canvas row = row
  // label; gives the number of selected pixels (stored bit 0, read). Cannot
  // fail: bytes past the end of the file are drawn as missing.
  function drawPicture(bitmap, pixelsRead) {
    const colours = {
      selected: legendColour('selected'),
      background: legendColour('background'),
      unreadSelected: legendColour('unread-selected'),
      unreadBackground: legendColour('unread-background'),
      missing: legendColour('missing'),
    };
    const canvas = element('picture');
    const context = canvas.getContext('2d');
    const image = context.createImageData(rowCount, rowCount);
    let selected = 0;
    for (let y = 0; y < rowCount; ++y) {
      for (let x = 0; x < rowCount; ++x) {
        const bit = storedBit(bitmap, x, y);
        let colour;
        if (bit === null) colour = colours.missing;
        else if (!pixelsRead) colour = bit === 0 ? colours.unreadSelected : colours.unreadBackground;
        else if (bit === 0) {
          colour = colours.selected;
          ++selected;
        } else colour = colours.background;
        image.data.set([...colour, 255], (y * rowCount + x) * 4);
      }
    }
    context.putImageData(image, 0, 0);
    return selected;
  }

  // Labels the columns and rows every 32 and at 255; cannot fail.
  function drawAxes() {
    const labels = [];
    for (let at = 0; at < rowCount; at += axisStep) labels.push(at);
    labels.push(lastRowLabel);
    for (const [axis, side] of [['axis-x', 'left'], ['axis-y', 'top']]) {
      const holder = document.querySelector(`.${axis}`);
      for (const at of labels) {
        const label = document.createElement('span');
        label.textContent = at;
        label.style[side] = `${((at + 0.5) / rowCount) * 100}%`;
        holder.append(label);
      }
    }
  }

  let shown = null; // { base, bitmap, pixelsRead }
  const cursor = { x: 0, y: 0 };

  // The readout for pixel (x, y): where bmptable reads it and what it makes
  // of it; empty before the first run.
  function describePixel(x, y) {
    if (!shown) return '';
    const { base, bitmap, pixelsRead } = shown;
    const storedRow = lastRowLabel - y;
    const at = pixelsFrom + storedRow * rowBytes + (x >> 3);
    const where = `x ${x}, row ${y} (stored row ${storedRow}, byte ${at}, bit ${7 - (x & 7)})`;
    const bit = storedBit(bitmap, x, y);
    if (bit === null) return `${where}: past the end of the file.`;
    if (!pixelsRead) return `${where}: stored bit ${bit}, not read by this run.`;
    if (bit === 1) return `${where}: stored bit 1, not in ${base}.C.`;
    return `${where}: stored bit 0, the entry {${x},${y}} of ${base}.C.`;
  }

  // Reads out pixel (x, y) and rings it; cannot fail.
  function showPixel(x, y) {
    cursor.x = x;
    cursor.y = y;
    element('pixel-readout').textContent = describePixel(x, y);
    // The canvas's border is 1 pixel wide, and each pixel is drawn 2 wide.
    const scale = element('picture').clientWidth / rowCount;
    const ring = element('pixel-cursor');
    ring.style.left = `${1 + x * scale}px`;
    ring.style.top = `${1 + y * scale}px`;
    ring.hidden = false;
  }

  // Shows the picture of a run, its count of selected pixels beside the
  // table's count of entries; cannot fail.
  function showPicture(base, bitmap, lines, table) {
    // A run that printed its report and was not stopped by it read pixels,
    // whether or not its table was written.
    const stopped = lines.includes('無圧縮じゃありません！');
    const pixelsRead = (lines[0] ?? '').startsWith('FILE NAME') && !stopped;
    shown = { base, bitmap, pixelsRead };
    const selected = drawPicture(bitmap, pixelsRead);
    const entries = table === null ? 0 : textLines(table).filter((line) => line.startsWith('{')).length;
    const available = Math.max(0, Math.min(bitmap.length - pixelsFrom, pixelByteCount));
    let note;
    if (!pixelsRead) note = 'This run read no pixel: the grey pixels are the bytes it would have read.';
    else if (available < pixelByteCount) note = `The file holds ${available} of the ${pixelByteCount} pixel bytes: the run read those and met the end of the file.`;
    else note = `The run read the ${pixelByteCount} pixel bytes from byte ${pixelsFrom} on.`;
    element('picture-note').textContent = note;
    element('entry-count').textContent = numberFormat.format(selected);
    element('entry-count-text').textContent = `pixel${selected === 1 ? '' : 's'} selected; ` +
      (table === null ? `no ${base}.C was written.` : `${base}.C has ${numberFormat.format(entries)} entr${entries === 1 ? 'y' : 'ies'}.`);
    element('picture').setAttribute('aria-label',
      `The bitmap, 256 by 256 pixels, with its ${numberFormat.format(selected)} selected pixels marked`);
    if (!element('pixel-cursor').hidden) showPixel(cursor.x, cursor.y);
  }

  let tableDownload = null; // { name, bytes }

  // Shows the first lines of BASE.C and offers it for download, or says that
  // the run did not create it.
  function showTable(base, table) {
    const name = `${base}.C`;
    element('table-name').textContent = name;
    const button = element('download');
    button.textContent = `Download ${name}`;
    if (table === null) {
      tableDownload = null;
      element('table-summary').textContent = `bmptable did not create ${name}.`;
      element('table-head').textContent = '';
      button.disabled = true;
      return;
    }
    tableDownload = { name, bytes: table };
    const lines = textLines(table);
    const shownLines = lines.slice(0, tableLinesShown);
    element('table-summary').textContent =
      `${numberFormat.format(table.length)} bytes in ${numberFormat.format(lines.length)} lines, Shift-JIS with CR LF line ends` +
      (lines.length > shownLines.length ? `; the first ${shownLines.length} lines:` : (lines.length ? ':' : '.'));
    element('table-head').textContent = shownLines.join('\n');
    element('table-head').hidden = lines.length === 0;
    button.disabled = false;
  }

  // Hands BASE.C to the browser as a download of its exact bytes; does
  // nothing before a run that created it.
  function download() {
    if (!tableDownload) return;
    const url = URL.createObjectURL(new Blob([tableDownload.bytes], { type: 'application/octet-stream' }));
    const link = document.createElement('a');
    link.href = url;
    link.download = tableDownload.name;
    document.body.append(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(url), 0);
  }

  let runCount = 0;

  // Runs bmptable on the file and shows everything about the run; when the
  // program cannot run, says so in the page's status line instead.
  async function convert(file) {
    const base = file.name.replace(/\.bmp$/i, '');
    const state = element('page-state');
    state.textContent = `Converting ${file.name}…`;
    try {
      const bitmap = new Uint8Array(await file.arrayBuffer());
      const result = await runBmptable(base, bitmap);
      const lines = textLines(result.console);
      element('command').textContent = `bmptable ${base}`;
      showConsole(lines, base);
      element('status-code').textContent = String(result.status);
      element('status-meaning').textContent = statusMeaning(result.status, lines, base);
      showPicture(base, bitmap, lines, result.table);
      showTable(base, result.table);
      const results = element('results');
      results.hidden = false;
      results.dataset.run = String(++runCount);
      state.textContent = `Converted ${file.name}: exit status ${result.status}.`;
    } catch (error) {
      state.textContent = `Could not run bmptable on ${file.name}: ${error.message ?? error}`;
    }
  }

  // One run at a time, in the order the files came.
  let queue = Promise.resolve();
  function enqueue(file) {
    if (file) queue = queue.then(() => convert(file));
  }

  // Reads out the pixel under the pointer; cannot fail.
  function pointAt(event) {
    const canvas = element('picture');
    const scale = rowCount / canvas.clientWidth;
    const x = Math.min(lastRowLabel, Math.max(0, Math.floor(event.offsetX * scale)));
    const y = Math.min(lastRowLabel, Math.max(0, Math.floor(event.offsetY * scale)));
    showPixel(x, y);
  }

  const arrowSteps = { ArrowLeft: [-1, 0], ArrowRight: [1, 0], ArrowUp: [0, -1], ArrowDown: [0, 1] };
  // Moves the ring with the arrow keys, eight pixels with Shift, stopping at
  // the edges; other keys are left to the browser.
  function moveCursor(event) {
    const step = arrowSteps[event.key];
    if (!step) return;
    event.preventDefault();
    const stride = event.shiftKey ? 8 : 1;
    const clamp = (value) => Math.min(lastRowLabel, Math.max(0, value));
    showPixel(clamp(cursor.x + step[0] * stride), clamp(cursor.y + step[1] * stride));
  }

  // Wires up the controls and says when the program is ready, or that it
  // could not be loaded.
  function start() {
    drawAxes();
    const input = element('bitmap');
    input.addEventListener('change', () => {
      enqueue(input.files[0]);
    });
    element('download').addEventListener('click', download);
    const canvas = element('picture');
    canvas.addEventListener('mousemove', pointAt);
    canvas.addEventListener('keydown', moveCursor);
    canvas.addEventListener('focus', () => showPixel(cursor.x, cursor.y));

    document.addEventListener('dragover', (event) => {
      event.preventDefault();
      document.body.classList.add('dragging');
    });
    document.addEventListener('dragleave', (event) => {
      if (event.relatedTarget === null) document.body.classList.remove('dragging');
    });
    document.addEventListener('drop', (event) => {
      event.preventDefault();
      document.body.classList.remove('dragging');
      enqueue(event.dataTransfer?.files[0]);
    });

    program.then(
      () => { element('page-state').textContent = 'Ready: choose or drop a bitmap.'; },
      (error) => { element('page-state').textContent = `The program could not be loaded: ${error.message ?? error}`; },
    );
  }

  start();
})();
