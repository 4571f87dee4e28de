// The console's page: draws the windows it is sent as HTML elements, keeps them current from
// the server's events, and sends a person's clicks, typing and keys back. Every address it
// asks carries the token of its own address.
'use strict';

const token = new URLSearchParams(location.search).get('token') || '';
const withToken = (path) => path + (path.includes('?') ? '&' : '?') + 'token=' + encodeURIComponent(token);
const screenEl = document.getElementById('screen');
const stateEl = document.getElementById('state');
const shown = new Map();  // handle -> {el, kind, node}

// What the tests and the benchmark read: the last revision drawn and how long each update
// took from the change in the windows to its drawing here.
window.consoleRevision = 0;
window.consoleLatencies = [];

// Input goes out one request at a time, in the order it was given.
let sending = Promise.resolve();
function send(fields) {
  const body = new URLSearchParams(fields);
  sending = sending.then(() => fetch(withToken('input'), { method: 'POST', body }))
    .then((r) => { if (!r.ok && r.status !== 404) stateEl.textContent = 'input refused: ' + r.status; })
    .catch(() => { stateEl.textContent = 'disconnected'; });
}

// A window text with its prefix ampersands: the next letter underlined, "&&" one ampersand.
function setLabel(el, text) {
  el.textContent = '';
  let plain = '';
  for (let i = 0; i < text.length; ++i) {
    if (text[i] === '&' && i + 1 < text.length) {
      ++i;
      if (text[i] !== '&') {
        el.append(plain);
        plain = '';
        const u = document.createElement('u');
        u.textContent = text[i];
        el.append(u);
        continue;
      }
    }
    plain += text[i];
  }
  el.append(plain);
}

function place(el, box) {
  el.style.left = box[0] + 'px';
  el.style.top = box[1] + 'px';
  el.style.width = box[2] + 'px';
  el.style.height = box[3] + 'px';
}

function child(el, tag, cls) {
  let c = el.querySelector(':scope > ' + tag + '.' + cls);
  if (!c) {
    c = document.createElement(tag);
    c.className = cls;
    el.append(c);
  }
  return c;
}

const draw = {
  window(el, n) {
    if (n.caption) child(el, 'div', 'caption').textContent = n.text || '';
  },
  pane() {},
  button(el, n) {
    el.classList.toggle('default', !!n.default);
    setLabel(child(el, 'span', 'label'), n.text || '');
  },
  check(el, n) {
    child(el, 'span', 'mark').textContent = n.check === 1 ? '\u2714' : n.check === 2 ? '\u25a0' : '';
    setLabel(child(el, 'span', 'label'), n.text || '');
  },
  radio(el, n) {
    child(el, 'span', 'mark').textContent = n.check === 1 ? '\u25cf' : '';
    setLabel(child(el, 'span', 'label'), n.text || '');
  },
  group(el, n) {
    child(el, 'div', 'frame');
    const legend = child(el, 'span', 'legend');
    setLabel(legend, n.text || '');
    legend.style.display = n.text ? '' : 'none';
  },
  text(el, n) {
    el.style.textAlign = n.align || 'left';
    setLabel(el, n.text || '');
  },
  edit(el, n) {
    const span = child(el, 'span', 'value');
    span.style.whiteSpace = n.multiline ? 'pre-wrap' : 'pre';
    span.textContent = n.text || '';
  },
  password(el, n) {
    // Only how many characters there are: the text itself never comes here.
    child(el, 'span', 'value').textContent = '\u2022'.repeat(n.length || 0);
  },
  combo(el, n) {
    let select = el.querySelector('select');
    if (!select) {
      select = document.createElement('select');
      select.addEventListener('change', () => {
        send({ kind: 'choose', window: el.dataset.handle, item: select.selectedIndex });
      });
      el.append(select);
    }
    const items = n.items || [];
    while (select.options.length > items.length) select.remove(select.options.length - 1);
    items.forEach((text, i) => {
      if (i >= select.options.length) select.add(new Option());
      select.options[i].text = text;
    });
    select.selectedIndex = n.selection === undefined ? -1 : n.selection;
    select.disabled = !!n.disabled;
  },
  list(el, n) {
    const items = n.items || [];
    const boxes = n.itemBoxes || [];
    el.querySelectorAll(':scope > .row').forEach((r, i) => { if (i >= items.length) r.remove(); });
    items.forEach((text, i) => {
      let row = el.children[i];
      if (!row) {
        row = document.createElement('div');
        row.className = 'row';
        el.append(row);
      }
      const b = boxes[i] || [0, 0, 0, 0];
      row.style.top = b[1] + 'px';
      row.style.height = b[3] + 'px';
      row.style.display = b[3] > 0 && b[1] < n.box[3] ? '' : 'none';
      row.classList.toggle('selected', i === n.selection);
      row.textContent = text;
    });
  },
  table(el, n) {
    // A report view: its headings and rows as an HTML table over its client area, each row
    // where the window system has it; the rest of the heading line stays a blank heading.
    const columns = n.columns || [];
    const rows = n.rows || [];
    const boxes = n.itemBoxes || [];
    let table = el.querySelector(':scope > table');
    if (!table) {
      table = document.createElement('table');
      table.append(document.createElement('colgroup'), document.createElement('thead'),
        document.createElement('tbody'));
      table.tHead.insertRow();
      el.append(table);
    }
    const [cx, cy, cw] = n.client;
    const width = columns.reduce((sum, c) => sum + c[1], 0);
    Object.assign(table.style, { left: cx + 'px', top: cy + 'px', width: Math.max(width, cw) + 'px' });
    const cols = table.querySelector('colgroup');
    const heads = table.tHead.rows[0];
    const count = columns.length + 1;
    while (cols.children.length > count) cols.lastChild.remove();
    while (heads.cells.length > count) heads.deleteCell(-1);
    while (cols.children.length < count) cols.append(document.createElement('col'));
    while (heads.cells.length < count) heads.append(document.createElement('th'));
    columns.forEach(([heading, w], i) => {
      cols.children[i].style.width = w + 'px';
      heads.cells[i].textContent = heading;
    });
    cols.children[columns.length].style.width = Math.max(0, cw - width) + 'px';
    heads.cells[columns.length].textContent = '';
    heads.style.height = (boxes.length ? boxes[0][1] - cy : 17) + 'px';
    const body = table.tBodies[0];
    while (body.rows.length > rows.length) body.deleteRow(-1);
    rows.forEach((texts, i) => {
      const row = body.rows[i] || body.insertRow();
      while (row.cells.length > count) row.deleteCell(-1);
      while (row.cells.length < count) row.insertCell();
      texts.forEach((text, c) => { if (c < columns.length || c === 0) row.cells[c].textContent = text; });
      const b = boxes[i] || [0, 0, 0, 0];
      row.style.height = b[3] + 'px';
      // A click on the row lands in its middle, where the window system has it.
      row.dataset.y = b[1] + Math.floor(b[3] / 2);
      row.style.display = b[3] > 0 && b[1] < n.box[3] ? '' : 'none';
      row.classList.toggle('selected', i === n.selection);
    });
  },
  tabs(el, n) {
    const items = n.items || [];
    const boxes = n.itemBoxes || [];
    const top = boxes.reduce((m, b) => Math.max(m, b[1] + b[3]), 0);
    const page = child(el, 'div', 'page');
    place(page, [0, top, n.box[2], n.box[3] - top]);
    el.querySelectorAll(':scope > .tab').forEach((t, i) => { if (i >= items.length) t.remove(); });
    const tabs = el.querySelectorAll(':scope > .tab');
    items.forEach((text, i) => {
      let tab = tabs[i];
      if (!tab) {
        tab = document.createElement('div');
        tab.className = 'tab';
        el.append(tab);
      }
      const b = boxes[i] || [0, 0, 0, 0];
      const selected = i === n.selection;
      // The chosen tab stands out: two pixels larger on each side, as the window system draws it.
      place(tab, selected ? [b[0] - 2, b[1] - 2, b[2] + 4, b[3] + 3] : b);
      tab.classList.toggle('selected', selected);
      setLabel(tab, text);
    });
  },
  progress(el, n) {
    const bar = child(el, 'div', 'bar');
    const share = Math.max(0, Math.min(100, n.position || 0)) / 100;
    bar.style.width = Math.round((n.box[2] - 4) * share) + 'px';
  },
  graph(el, n) {
    const w = n.box[2];
    const h = n.box[3];
    const values = n.values || [];
    const scale = Math.max(100, ...values);
    const ns = 'http://www.w3.org/2000/svg';
    let svg = el.querySelector('svg');
    if (!svg) {
      svg = document.createElementNS(ns, 'svg');
      el.append(svg);
    }
    svg.setAttribute('width', w);
    svg.setAttribute('height', h);
    svg.textContent = '';
    for (let x = 0; x < w; x += 12) {
      const line = document.createElementNS(ns, 'line');
      line.setAttribute('x1', x); line.setAttribute('x2', x);
      line.setAttribute('y1', 0); line.setAttribute('y2', h);
      line.setAttribute('stroke', '#008040');
      svg.append(line);
    }
    for (let y = h - 1; y > 0; y -= 12) {
      const line = document.createElementNS(ns, 'line');
      line.setAttribute('x1', 0); line.setAttribute('x2', w);
      line.setAttribute('y1', y); line.setAttribute('y2', y);
      line.setAttribute('stroke', '#008040');
      svg.append(line);
    }
    const step = values.length > 1 ? (w - 1) / (values.length - 1) : 0;
    const points = values.map((v, i) => (i * step).toFixed(1) + ',' + (h - 1 - (v / scale) * (h - 2)).toFixed(1));
    const curve = document.createElementNS(ns, 'polyline');
    curve.setAttribute('points', points.join(' '));
    curve.setAttribute('fill', 'none');
    curve.setAttribute('stroke', '#00ff00');
    svg.append(curve);
  },
  picture(el, n) {
    let img = el.querySelector('img');
    if (!img) {
      img = document.createElement('img');
      img.alt = '';
      img.draggable = false;
      el.append(img);
    }
    const src = withToken('picture/' + n.picture + '.png');
    if (n.picture && img.getAttribute('src') !== src) img.setAttribute('src', src);
  },
};

function render(node, parent, seen) {
  let entry = shown.get(node.handle);
  if (!entry || entry.kind !== node.kind) {
    if (entry) entry.el.remove();
    const el = document.createElement('div');
    el.dataset.handle = node.handle;
    entry = { el, kind: node.kind };
    shown.set(node.handle, entry);
  }
  const el = entry.el;
  // A top-level window under a modal one keeps its look (its caption is drawn inactive).
  const off = node.disabled && node.kind !== 'window' ? ' disabled' : '';
  el.className = node.kind + (node.focused ? ' focused' : '') + off;
  place(el, node.box);
  (draw[node.kind] || draw.pane)(el, node);
  seen.add(node.handle);
  if (el.parentElement !== parent || el.nextElementSibling !== null) parent.append(el);
  for (const c of node.children || []) render(c, el, seen);
}

const holdsFocus = (n) => !!n.focused || (n.children || []).some(holdsFocus);

function update(data) {
  const seen = new Set();
  for (const w of data.windows) render(w, screenEl, seen);
  // The active window's caption: the one with the keyboard's focus, else the topmost.
  const active = data.windows.find(holdsFocus) || data.windows[data.windows.length - 1];
  for (const w of data.windows) shown.get(w.handle).el.classList.toggle('inactive', w !== active);
  for (const [handle, entry] of shown) {
    if (!seen.has(handle)) {
      entry.el.remove();
      shown.delete(handle);
    }
  }
  window.consoleRevision = data.revision;
  window.consoleLatencies.push(Date.now() - data.changed);
  if (window.consoleLatencies.length > 1000) window.consoleLatencies.shift();
  stateEl.textContent = 'revision ' + data.revision;
}

const events = new EventSource(withToken('events'));
events.addEventListener('tree', (e) => update(JSON.parse(e.data)));
events.onerror = () => { stateEl.textContent = 'reconnecting'; };

// A click goes to the innermost window under the pointer, at the point within it. The second
// press of a double click goes as one, which the window system gives the window as its class
// takes it (WM_LBUTTONDBLCLK, or a plain press); a third press starts over.
screenEl.addEventListener('mousedown', (e) => {
  if (e.button !== 0 || e.target.closest('select')) return;
  e.preventDefault();
  screenEl.focus();
  const el = e.target.closest('[data-handle]');
  if (!el) return;
  const r = el.getBoundingClientRect();
  const kind = e.detail > 0 && e.detail % 2 === 0 ? 'doubleclick' : 'click';
  const row = e.target.closest('tr[data-y]');
  const y = row && el.contains(row) ? Number(row.dataset.y) : Math.floor(e.clientY - r.top);
  send({ kind, window: el.dataset.handle, x: Math.floor(e.clientX - r.left), y });
});

const namedKeys = new Set(['Enter', 'Tab', 'Escape', 'Backspace', 'Delete', 'ArrowLeft',
  'ArrowRight', 'ArrowUp', 'ArrowDown', 'Home', 'End', 'PageUp', 'PageDown', 'F1']);
document.addEventListener('keydown', (e) => {
  if (e.target.closest && e.target.closest('select')) return;
  const modifiers = (e.shiftKey ? 1 : 0) | (e.ctrlKey ? 2 : 0) | (e.altKey ? 4 : 0);
  if (namedKeys.has(e.key)) {
    e.preventDefault();
    send({ kind: 'key', key: e.key, modifiers });
  } else if (e.key.length === 1 && !e.ctrlKey && !e.altKey && !e.metaKey) {
    e.preventDefault();
    send({ kind: 'text', text: e.key });
  }
});
screenEl.focus();
