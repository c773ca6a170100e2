// The live preview page: polls /state at the host's 18 updates a second,
// fetches the pictures that changed (the gauges', the windows'
// backgrounds), draws the main window and every window opened over it from
// them, and sends the mouse (in window pixels), the controls (in the dials'
// units, by name) and the scenario box to the host; with a flight log, its
// player: play and pause, speed and a seek bar. It shows the panel file it
// draws and its warnings, follows the file as it is edited elsewhere (and a
// server started anew), and with serve --edit lays the panel out: every
// gauge outlined, dragged, resized and nudged in the pixels of the file's
// lines, undone, and saved. Flying a live source, it shows the source's
// signal above the panel and the variables the source drives as driven: read
// only, showing the source's values. The panel takes pointer events, so a
// finger on a tablet presses, holds and releases as the mouse does; with
// `?view=panel` in its address the page shows the panel alone, as large as
// the screen allows, without the side panel.
'use strict';

const UPDATE_MS = 1000 / 18;

// The host's cursor numbers as the browser's cursors.
const CURSORS = {
  0: 'default',
  1: 'n-resize', // up arrow
  2: 's-resize', // down arrow
  3: 'w-resize', // left arrow
  4: 'e-resize', // right arrow
  5: 'pointer', // hand
};

// The key events' names for the event log, by id: /state gives them.
const eventNames = new Map();

const canvas = document.getElementById('panel');
const tooltip = document.getElementById('tooltip');
const statusLine = document.getElementById('status');
const toolbar = document.getElementById('windows');

let lastEvent = 0;
let built = false;
let pressed = false;
let instance = null; // the server's run the page was built for
let builtLayout = null; // the /layout version the panel's views were built from

// A window on the page: the main one (number null) on #panel, or one opened
// over it on a canvas of its own.
function makeView(number, element) {
  return {
    number,
    canvas: element,
    context: element.getContext('2d'),
    gauges: [], // from /state: name (null for a placeholder), box (x, y, width, height), pixels, picture (x, y, width, height), frame
    pictures: new Map(), // place in the list -> { frame, picture }
    background: { version: null, picture: null }, // its picture under the gauges as lit now
    place: null, // where it opens over the main window, main window pixels
    open: number === null,
    stale: true, // to be drawn again
    outlines: null, // the layout mode's boxes over it
    laid: null, // its window in /layout
  };
}
const mainView = makeView(null, canvas);
const windowViews = new Map(); // window number -> view

function showStatus(text) { statusLine.textContent = text; }

async function post(path, body) {
  const response = await fetch(path, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify(body),
  });
  const answer = await response.json();
  if (!response.ok) {
    throw new Error(answer.error || response.statusText);
  }
  return answer;
}

function sendOrShow(path, body) {
  return post(path, body).then((answer) => { showStatus(''); return answer; },
    (error) => { showStatus(path + ': ' + error.message); return null; });
}

// The mouse's requests reach the host in the order they were made (a release
// never overtakes its press).
let mouseChain = Promise.resolve();
function mouseSend(path, body) {
  mouseChain = mouseChain.then(() => sendOrShow(path, body));
  return mouseChain;
}

// ---------------------------------------------------------------------------
// Side panel
// ---------------------------------------------------------------------------

// A control the user changed shows the host's value again only from a /state
// asked for after its request was answered; an older answer would undo it.
const settled = new Map(); // control name -> time its last request was answered
function changing(name, request) {
  settled.set(name, Infinity);
  return request.finally(() => settled.set(name, performance.now()));
}
function showsHost(name, asked) { return !(settled.get(name) > asked); }

// Sends a control's latest value, one request at a time.
function latestOnly(send) {
  let busy = false;
  let waiting = null;
  return function push(value) {
    if (busy) { waiting = value; return; }
    busy = true;
    send(value).finally(() => {
      busy = false;
      if (waiting !== null) { const next = waiting; waiting = null; push(next); }
    });
  };
}

// A dial value as its number box shows it: a figure finer than the step.
function shown(value, step) {
  const decimals = Math.max(0, -Math.floor(Math.log10(step))) + 1;
  return Number(value.toFixed(decimals));
}

// A host value as the small print beside a control shows it.
function hostText(token, host) {
  const value = typeof host === 'number' ? Number(host.toPrecision(10)) : host;
  return `token ${token}: ${value}`;
}

function buildVariables(variables) {
  const holder = document.getElementById('variables');
  for (const v of variables) {
    const row = document.createElement('div');
    row.className = 'variable';
    row.dataset.token = v.token;
    row.dataset.name = v.name;
    const id = 'var-' + v.name;
    row.innerHTML = `<label for="${id}"></label><input type="range" id="${id}"><input type="number">`;
    const label = row.querySelector('label');
    label.textContent = `${v.label} `;
    const unit = document.createElement('span');
    unit.className = 'unit';
    unit.textContent = v.unit;
    const host = document.createElement('small');
    host.className = 'host';
    host.textContent = hostText(v.token, v.host);
    label.append(unit, ' ', host);
    const inputs = row.querySelectorAll('input');
    const send = latestOnly((value) => changing('var' + v.name, sendOrShow('/set', { name: v.name, value })));
    for (const input of inputs) {
      input.min = v.min;
      input.max = v.max;
      input.step = v.step;
      input.value = input.type === 'number' ? shown(v.value, v.step) : v.value;
      input.addEventListener('input', () => {
        const value = Number(input.value);
        if (input.value === '' || !Number.isFinite(value)) { return; }
        for (const other of inputs) { if (other !== input) { other.value = value; } }
        send(value);
      });
    }
    holder.appendChild(row);
  }
}

function buildFailures(failures) {
  const holder = document.getElementById('failures');
  for (const f of failures) {
    const label = document.createElement('label');
    const box = document.createElement('input');
    box.type = 'checkbox';
    box.dataset.key = f.key;
    box.addEventListener('change', () => changing('fail' + f.key, sendOrShow('/fail', { key: f.key, on: box.checked })));
    label.append(box, ` ${f.name} (${f.key})`);
    holder.appendChild(label);
  }
}

// ---------------------------------------------------------------------------
// A live source
// ---------------------------------------------------------------------------

const liveBar = document.getElementById('live');
const SIGNAL_WORDS = {
  live: ['Live', ''],
  paused: ['Paused', ': the flight stands still'],
  'no signal': ['No signal', ': nothing arrives; the panel shows no data'],
  waiting: ['Waiting', ': no values yet'],
};

// The banner, and each driven variable by name ({ data }), or null without a
// live source.
function showLive(live) {
  liveBar.hidden = live === null;
  if (live === null) { return null; }
  const [word, more] = SIGNAL_WORDS[live.signal] || [live.signal, ''];
  liveBar.dataset.signal = live.signal;
  document.getElementById('live-signal').textContent = word;
  document.getElementById('live-where').textContent = `${live.source}${more}`;
  document.getElementById('live-notice').textContent = live.notice === null ? '' : live.notice;
  return new Map(live.values.map((v) => [v.name, v]));
}

function showValues(state, asked) {
  const driven = showLive(state.live === undefined ? null : state.live);
  for (const v of state.variables) {
    const row = document.querySelector(`.variable[data-name="${v.name}"]`);
    const live = driven === null ? undefined : driven.get(v.name);
    row.classList.toggle('driven', live !== undefined);
    row.classList.toggle('no-data', live !== undefined && !live.data);
    for (const input of row.querySelectorAll('input')) {
      input.disabled = live !== undefined;
      const editing = document.activeElement === input && input.type === 'number';
      if (live !== undefined || (!editing && showsHost('var' + v.name, asked) && typeof v.value === 'number')) {
        input.value = input.type === 'number' ? shown(v.value, v.step) : v.value;
      }
    }
    row.querySelector('.host').textContent =
      live !== undefined && !live.data ? 'no data' : hostText(v.token, v.host);
  }
  const table = document.getElementById('readouts');
  table.replaceChildren(...state.readouts.map((r) => {
    const tr = document.createElement('tr');
    tr.dataset.token = r.token;
    tr.dataset.name = r.name;
    tr.innerHTML = '<td></td><td></td><td class="host"></td>';
    tr.cells[0].textContent = r.label;
    tr.cells[1].textContent = r.value === null ? '' : r.value;
    tr.cells[2].textContent = hostText(r.token, r.host);
    const live = driven === null ? undefined : driven.get(r.name);
    tr.classList.toggle('driven', live !== undefined);
    tr.classList.toggle('no-data', live !== undefined && !live.data);
    return tr;
  }));
  for (const f of state.failures) {
    const box = document.querySelector(`input[data-key="${f.key}"]`);
    if (showsHost('fail' + f.key, asked) && box.checked !== f.on) { box.checked = f.on; }
  }
  if (showsHost('light', asked)) {
    document.getElementById(state.light === 'night' ? 'light-night' : 'light-day').checked = true;
  }
  document.getElementById('clock').textContent = `update ${state.update}`;
  showReplay(state.replay, asked);
}

// ---------------------------------------------------------------------------
// The flight log player
// ---------------------------------------------------------------------------

const player = document.getElementById('replay');
const playButton = document.getElementById('replay-play');
const speedChoice = document.getElementById('replay-speed');
const seekBar = document.getElementById('replay-seek');
let playing = false;

// "5:07", "1:02:03".
function minutes(seconds) {
  const s = Math.floor(seconds);
  const mm = String(Math.floor(s / 60) % 60).padStart(s >= 3600 ? 2 : 1, '0');
  const ss = String(s % 60).padStart(2, '0');
  return s >= 3600 ? `${Math.floor(s / 3600)}:${mm}:${ss}` : `${mm}:${ss}`;
}

function showReplay(replay, asked) {
  player.hidden = replay === null;
  if (replay === null) { return; }
  playing = replay.playing;
  playButton.textContent = playing ? 'Pause' : 'Play';
  playButton.dataset.playing = playing;
  seekBar.max = replay.duration;
  if (document.activeElement !== seekBar && showsHost('seek', asked)) { seekBar.value = replay.time; }
  if (showsHost('speed', asked)) {
    const speed = String(replay.speed);
    if (![...speedChoice.options].some((o) => o.value === speed)) { speedChoice.add(new Option(`${speed}x`, speed)); }
    speedChoice.value = speed;
  }
  document.getElementById('replay-time').textContent =
    `${replay.clock} +${minutes(replay.time)} / ${minutes(replay.duration)}`;
  document.getElementById('replay-time').dataset.time = replay.time;
  document.getElementById('replay-file').textContent = replay.file.split('/').pop();
  // The instruments the log gives nothing for: drawn without data all flight.
  const noData = document.getElementById('replay-no-data');
  noData.hidden = replay.no_data.length === 0;
  noData.textContent = `No data: ${replay.no_data.map((name) => name.replaceAll('_', ' ')).join(', ')}`;
  noData.title = 'The flight log has no column for these: they are drawn without data for the whole flight';
}

playButton.addEventListener('click', () => {
  changing('play', sendOrShow('/replay', { playing: !playing }));
});
speedChoice.addEventListener('change', () => {
  changing('speed', sendOrShow('/replay', { speed: Number(speedChoice.value) }));
});
const seek = latestOnly((time) => changing('seek', sendOrShow('/replay', { time })));
seekBar.addEventListener('input', () => seek(Number(seekBar.value)));

function logEvents(events) {
  const list = document.getElementById('events');
  for (const e of events) {
    const item = document.createElement('li');
    item.value = e.n;
    item.dataset.id = e.id;
    item.textContent = `${e.id} ${eventNames.get(e.id) || ''} (${e.source})`;
    list.prepend(item);
  }
  while (list.children.length > 200) { list.lastChild.remove(); }
}

for (const radio of document.querySelectorAll('input[name=light]')) {
  radio.addEventListener('change', () => {
    if (radio.checked) { changing('light', sendOrShow('/light', { light: radio.value })); }
  });
}

document.getElementById('run').addEventListener('click', async () => {
  const output = document.getElementById('output');
  const response = await fetch('/script', {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ script: document.getElementById('scenario').value }),
  });
  const answer = await response.json();
  output.classList.toggle('error', !response.ok);
  output.textContent = response.ok ? answer.output : (answer.output || '') + answer.error;
});

// ---------------------------------------------------------------------------
// The panel
// ---------------------------------------------------------------------------

async function fetchPicture(url) {
  const response = await fetch(url);
  return response.ok ? createImageBitmap(await response.blob()) : null;
}

// A gauge's picture comes at the size its box shows it: the page places it
// on whole window pixels as it comes.
async function fetchGauge(view, gauge, place) {
  const where = view.number === null ? '' : `window=${view.number}&`;
  const name = encodeURIComponent(gauge.name);
  const picture = await fetchPicture(`/frame.png?${where}gauge=${name}&place=${place}&v=${gauge.frame}`);
  if (picture === null) { return; }
  const old = view.pictures.get(place);
  if (old) { old.picture.close(); }
  view.pictures.set(place, { frame: gauge.frame, picture });
}

async function fetchBackground(view, version) {
  const where = view.number === null ? '' : `window=${view.number}&`;
  const picture = version === null ? null : await fetchPicture(`/background.png?${where}v=${version}`);
  if (view.background.picture) { view.background.picture.close(); }
  view.background = { version, picture };
}

// A window again: its background (its bitmap, colour and placeholders; the
// panel colour of the grid), then every gauge's picture on its box, in draw
// order, as `render panel` lays them.
function drawView(view) {
  const { context } = view;
  context.clearRect(0, 0, view.canvas.width, view.canvas.height);
  if (view.background.picture) {
    context.drawImage(view.background.picture, 0, 0, view.canvas.width, view.canvas.height);
  }
  view.gauges.forEach((g, place) => {
    const shown = view.pictures.get(place);
    if (!shown) { return; }
    // A gauge moved in the layout mode is drawn where it is going.
    const to = movedBox(view, place);
    if (to === null) {
      context.drawImage(shown.picture, g.picture[0], g.picture[1]);
      return;
    }
    const sx = to.width / g.width;
    const sy = to.height / g.height;
    context.drawImage(shown.picture, to.x + (g.picture[0] - g.x) * sx, to.y + (g.picture[1] - g.y) * sy,
      g.picture[2] * sx, g.picture[3] * sy);
  });
  view.stale = false;
}

// The opened windows over the main one, where the host puts them, in page
// pixels of the main window as the page scales it.
function placeWindows() {
  const scale = canvas.clientWidth / canvas.width;
  for (const view of windowViews.values()) {
    const style = view.canvas.style;
    style.left = `${canvas.offsetLeft + view.place.x * scale}px`;
    style.top = `${canvas.offsetTop + view.place.y * scale}px`;
    style.width = `${view.place.width * scale}px`;
    style.height = `${view.place.height * scale}px`;
  }
  placeOutlines();
}

function toggleWindow(view, button, open) {
  view.open = open;
  view.canvas.hidden = !open;
  button.setAttribute('aria-pressed', String(open));
  view.stale = true;
  showOutlines();
  placeWindows();
}

// A toggle for every window but the main one, opened at the start where the
// host shows it at the start (visible=1).
function buildWindows(windows) {
  toolbar.hidden = windows.length === 0;
  for (const w of windows) {
    const button = document.createElement('button');
    button.type = 'button';
    button.dataset.window = w.number;
    button.textContent = w.title || w.name;
    button.setAttribute('aria-pressed', 'false');
    toolbar.appendChild(button);
    if (w.problem !== null) {
      button.disabled = true;
      button.title = w.problem;
      continue;
    }
    const element = document.createElement('canvas');
    element.className = 'window';
    element.dataset.window = w.number;
    element.width = w.width;
    element.height = w.height;
    element.setAttribute('aria-label', w.title || w.name);
    element.style.zIndex = String(1 + w.stack); // those with a zorder over the others
    canvas.parentElement.insertBefore(element, tooltip);
    const view = makeView(w.number, element);
    view.place = w.place;
    windowViews.set(w.number, view);
    listen(view);
    button.addEventListener('click', () => toggleWindow(view, button, !view.open));
    toggleWindow(view, button, w.visible);
  }
}

// Brings a view's pictures up to its part of the state.
async function refresh(view, gauges, backgroundVersion) {
  view.gauges = gauges;
  if (!view.open) { return; }
  const fetches = [];
  gauges.forEach((g, place) => {
    if (g.name !== null && (view.pictures.get(place) || {}).frame !== g.frame) { fetches.push(fetchGauge(view, g, place)); }
  });
  const changed = fetches.length;
  if (backgroundVersion !== view.background.version) {
    fetches.push(fetchBackground(view, backgroundVersion));
    view.stale = true;
  }
  await Promise.all(fetches);
  return changed > 0;
}

async function poll() {
  const started = performance.now();
  try {
    const state = await (await fetch(`/state?since=${lastEvent}`)).json();
    if (instance !== null && state.instance !== instance) {
      // The server was started anew: nothing the page holds is its.
      location.reload();
      return;
    }
    instance = state.instance;
    if (!built) {
      buildVariables(state.variables);
      buildFailures(state.failures);
      for (const e of state.event_names) { eventNames.set(e.id, e.name); }
      built = true;
    }
    if (state.layout !== builtLayout) {
      if (moves.size === 0 || builtLayout === null || state.layout === savedLayout) {
        buildPanel(state);
        await loadLayout();
      } else if (!conflict) {
        conflict = true;
        showSaveStatus('The panel file changed on disk. Reload it to see it (your unsaved moves are dropped), '
          + 'or keep moving: saving is refused until then.', true, true);
        loadLayout(true);
      }
    }
    showValues(state, started);
    logEvents(state.events);
    lastEvent = state.last;
    const views = [mainView];
    const refreshes = [refresh(mainView, state.gauges, state.panel.background)];
    for (const w of state.windows) {
      const view = windowViews.get(w.number);
      if (view) {
        views.push(view);
        refreshes.push(refresh(view, w.gauges, w.background));
      }
    }
    // Each window has its own pictures, at the size its boxes show them.
    const changed = await Promise.all(refreshes);
    views.forEach((view, i) => {
      if (view.open && (changed[i] || view.stale)) { drawView(view); }
    });
    placeWindows();
    canvas.dataset.update = state.update;
    if (statusLine.textContent === 'no answer from the host') { showStatus(''); }
  } catch (error) {
    showStatus('no answer from the host');
  }
  setTimeout(poll, Math.max(0, UPDATE_MS - (performance.now() - started)));
}

// The window pixel under a mouse event (and the window's number); the host
// finds the gauge there.
function windowPoint(view, event) {
  const box = view.canvas.getBoundingClientRect();
  const { width, height } = view.canvas;
  const x = Math.floor((event.clientX - box.left) * width / box.width);
  const y = Math.floor((event.clientY - box.top) * height / box.height);
  const point = { x: Math.min(Math.max(x, 0), width - 1), y: Math.min(Math.max(y, 0), height - 1) };
  if (view.number !== null) { point.window = view.number; }
  return point;
}

// Hover requests: one at a time, always for the latest point.
const hover = latestOnly(async ({ view, point }) => {
  const answer = await mouseSend('/hover', point);
  if (answer === null) { return; }
  view.canvas.style.cursor = answer.cursor === null ? 'default' : (CURSORS[answer.cursor] || 'default');
  if (answer.text) {
    tooltip.textContent = answer.text;
    tooltip.dataset.help = answer.help;
    tooltip.hidden = false;
  } else {
    tooltip.hidden = true;
  }
});

function release() {
  if (pressed) {
    pressed = false;
    mouseSend('/release', {});
  }
}

// The mouse, a finger or a pen on a window: pointer events, one press at a
// time (the first pointer down; a second finger is passed over). A finger
// held on the altimeter knob repeats as the held mouse button does, the host
// repeating the press until the release.
let pressingPointer = null;
function listen(view) {
  view.canvas.addEventListener('pointermove', (event) => {
    if (!built) { return; }
    if (layoutOn()) { showCursor(view, event); return; }
    if (event.pointerType === 'touch') { return; } // a finger hovers nothing
    const stage = canvas.parentElement.getBoundingClientRect();
    tooltip.style.left = `${event.clientX - stage.left + 14}px`;
    tooltip.style.top = `${event.clientY - stage.top + 18}px`;
    hover({ view, point: windowPoint(view, event) });
  });
  view.canvas.addEventListener('pointerdown', (event) => {
    if (event.button !== 0 || !built || layoutOn() || pressingPointer !== null) { return; }
    event.preventDefault();
    pressingPointer = event.pointerId;
    pressed = true;
    mouseSend('/press', windowPoint(view, event));
  });
  const up = (event) => {
    if (event.pointerId !== pressingPointer) { return; }
    pressingPointer = null;
    release();
  };
  view.canvas.addEventListener('pointerup', up);
  view.canvas.addEventListener('pointercancel', up);
  view.canvas.addEventListener('pointerleave', (event) => { tooltip.hidden = true; up(event); });
  // A long touch opens no menu over the panel.
  view.canvas.addEventListener('contextmenu', (event) => { if (pressingPointer !== null) { event.preventDefault(); } });
}

// ---------------------------------------------------------------------------
// The panel file and the layout mode
// ---------------------------------------------------------------------------

const layoutBar = document.getElementById('layout-bar');
const layoutMode = document.getElementById('layout-mode');
const cursorText = document.getElementById('cursor');
const selectedText = document.getElementById('selected');
const undoButton = document.getElementById('undo');
const saveButton = document.getElementById('save');
const aliasOk = document.getElementById('alias-ok');
const aliasConfirm = document.getElementById('alias-confirm');
const saveStatus = document.getElementById('save-status');
const reloadButton = document.getElementById('reload-layout');

let layout = null; // /layout's answer the outlines are of
// The gauges moved and not saved: "window:number" -> { window, number, x, y,
// and width and height when resized }, in the pixels of the file's lines.
const moves = new Map();
const undoStack = []; // { w, g, before: its move before, or undefined }
let selected = null; // { view, w, g }
let drag = null;
let conflict = false; // the file changed on disk while moves were unsaved
let savedLayout = null; // the layout version a save of ours made

function allViews() { return [mainView, ...windowViews.values()]; }
function layoutOn() { return layout !== null && layout.edit && layoutMode.checked; }
function moveKey(w, g) { return `${w.number}:${g.number}`; }
function twoDigits(n) { return String(n).padStart(2, '0'); }

function closePictures(view) {
  for (const shown of view.pictures.values()) { shown.picture.close(); }
  view.pictures.clear();
  if (view.background.picture) { view.background.picture.close(); }
  view.background = { version: null, picture: null };
}

// The main window and the others as /state lays them out, built again when
// the panel file was read again; the windows open before stay open.
function buildPanel(state) {
  const wasOpen = new Map([...windowViews].map(([number, view]) => [number, view.open]));
  for (const view of windowViews.values()) {
    view.canvas.remove();
    if (view.outlines) { view.outlines.remove(); }
    closePictures(view);
  }
  windowViews.clear();
  toolbar.replaceChildren();
  closePictures(mainView);
  mainView.gauges = [];
  mainView.stale = true;
  canvas.width = state.panel.width;
  canvas.height = state.panel.height;
  if (state.panel.title) { document.title = `${state.panel.title} - live preview`; }
  buildWindows(state.windows);
  for (const [number, open] of wasOpen) {
    const view = windowViews.get(number);
    const button = toolbar.querySelector(`button[data-window="${number}"]`);
    if (view && button) { toggleWindow(view, button, open); }
  }
  builtLayout = state.layout;
}

// A warning's kind: its first words (before the details in brackets or
// after a colon), without the names and numbers in them.
function warningKind(message) {
  return message.replace(/'[^']*'|"[^"]*"/g, "''").split(/[(:]/)[0].replace(/\d+(\.\d+)?/g, '0').trim();
}

// The file's warnings, one a line; many of one kind under one line with
// their count.
function showWarnings(list, file) {
  const holder = document.getElementById('warnings');
  const toggle = document.getElementById('warnings-toggle');
  toggle.hidden = list.length === 0;
  toggle.textContent = list.length === 1 ? '1 warning' : `${list.length} warnings`;
  const item = (w) => {
    const li = document.createElement('li');
    li.textContent = w.file === file ? `line ${w.line}: ${w.message}` : w.text; // the file is named above
    return li;
  };
  const groups = new Map();
  for (const w of list) {
    const kind = warningKind(w.message);
    if (!groups.has(kind)) { groups.set(kind, []); }
    groups.get(kind).push(w);
  }
  const top = document.createElement('ul');
  for (const group of groups.values()) {
    if (group.length < 3) {
      top.append(...group.map(item));
      continue;
    }
    const li = document.createElement('li');
    const details = document.createElement('details');
    const summary = document.createElement('summary');
    const count = document.createElement('span');
    count.className = 'count';
    count.textContent = `${group.length} x `;
    summary.append(count, `${group[0].message}, and the like on lines ${group.map((w) => w.line).join(', ')}`);
    const inner = document.createElement('ul');
    inner.append(...group.map(item));
    details.append(summary, inner);
    li.appendChild(details);
    top.appendChild(li);
  }
  holder.replaceChildren(top);
  if (list.length === 0) { holder.hidden = true; toggle.setAttribute('aria-expanded', 'false'); }
}

document.getElementById('warnings-toggle').addEventListener('click', (event) => {
  const holder = document.getElementById('warnings');
  holder.hidden = !holder.hidden;
  event.currentTarget.setAttribute('aria-expanded', String(!holder.hidden));
});

// Which file the page draws, whose it is, why what is shown is not what the
// file now says, and its warnings.
function showFile(answer) {
  const bar = document.getElementById('file-bar');
  bar.hidden = answer.file === null;
  if (answer.file === null) { return; }
  document.getElementById('file-name').textContent = answer.file;
  const owner = document.getElementById('file-owner');
  owner.hidden = answer.owner === null;
  owner.textContent = answer.owner === null ? ''
    : `another aircraft's panel (alias=): ${answer.owner}'s file ${answer.read}`;
  const error = document.getElementById('file-error');
  error.hidden = answer.error === null;
  error.textContent = answer.error === null ? '' : `${answer.error}\nThe last layout that read is shown.`;
  showWarnings(answer.warnings, answer.read);
}

async function loadLayout(fileOnly = false) {
  const answer = await (await fetch('/layout')).json();
  showFile(answer);
  if (fileOnly) { return; }
  const first = layout === null;
  layout = answer;
  moves.clear();
  undoStack.length = 0;
  conflict = false;
  selected = null;
  if (first && layout.edit) { layoutMode.checked = true; }
  buildOutlines();
  document.body.dataset.layout = layout.version;
}

// The pixels of the file's lines a gauge's box has now, its move if any.
function fileBox(w, g) {
  const own = {
    x: g.file.x,
    y: g.file.y,
    width: g.file.width !== null ? g.file.width : g.width / w.scale[0],
    height: g.file.height !== null ? g.file.height : g.height / w.scale[1],
  };
  const move = moves.get(moveKey(w, g));
  if (!move) { return own; }
  return { x: move.x, y: move.y, width: move.width ?? own.width, height: move.height ?? own.height };
}

// Where a moved gauge is drawn, window pixels; null: where /state has it.
function movedBox(view, place) {
  if (!view.laid) { return null; }
  const g = view.laid.gauges.find((x) => x.place === place);
  if (!g || !moves.has(moveKey(view.laid, g))) { return null; }
  const box = fileBox(view.laid, g);
  const [sx, sy] = view.laid.scale;
  return { x: box.x * sx, y: box.y * sy, width: box.width * sx, height: box.height * sy };
}

function placeBox(w, g) {
  const box = fileBox(w, g);
  const [sx, sy] = w.scale;
  const style = g.element.style;
  style.left = `${box.x * sx * 100 / w.width}%`;
  style.top = `${box.y * sy * 100 / w.height}%`;
  style.width = `${box.width * sx * 100 / w.width}%`;
  style.height = `${box.height * sy * 100 / w.height}%`;
  g.element.classList.toggle('moved', moves.has(moveKey(w, g)));
}

function buildOutlines() {
  for (const view of allViews()) {
    if (view.outlines) { view.outlines.remove(); }
    view.outlines = null;
    view.laid = null;
    view.stale = true;
  }
  layoutBar.hidden = !(layout && layout.edit);
  if (layoutBar.hidden) { return; }
  for (const w of layout.windows) {
    const view = w.main ? mainView : windowViews.get(w.number);
    if (!view || w.problem !== null) { continue; }
    view.laid = w;
    const holder = document.createElement('div');
    holder.className = 'outlines';
    holder.dataset.window = w.number;
    holder.style.zIndex = view === mainView ? '0' : view.canvas.style.zIndex;
    view.canvas.after(holder);
    for (const g of w.gauges) {
      const box = document.createElement('div');
      box.className = g.placeholder ? 'box placeholder' : 'box';
      box.dataset.window = w.number;
      box.dataset.number = g.number;
      const label = document.createElement('span');
      label.className = 'label';
      // The gauge's own name (after the module's) fits small boxes; the whole line's on hover.
      label.textContent = `gauge${twoDigits(g.number)} ${g.name.slice(g.name.lastIndexOf('!') + 1)}`;
      box.title = `gauge${twoDigits(g.number)}=${g.name} (line ${g.line})`;
      const corner = document.createElement('div');
      corner.className = 'corner';
      box.append(label, corner);
      box.addEventListener('pointerdown', (event) =>
        startDrag(event, view, w, g, event.target === corner ? 'resize' : 'move'));
      box.addEventListener('pointermove', (event) => showCursor(view, event));
      g.element = box;
      placeBox(w, g);
      holder.appendChild(box);
    }
    view.outlines = holder;
  }
  showOutlines();
  placeOutlines();
  showSelected();
  updateLayoutBar();
}

function showOutlines() {
  for (const view of allViews()) {
    if (view.outlines) { view.outlines.hidden = !(layoutOn() && view.open); }
  }
}

// Each view's outlines over its canvas, as the page places it.
function placeOutlines() {
  const stage = canvas.parentElement.getBoundingClientRect();
  for (const view of allViews()) {
    if (!view.outlines || view.outlines.hidden) { continue; }
    const box = view.canvas.getBoundingClientRect();
    const style = view.outlines.style;
    style.left = `${box.left - stage.left}px`;
    style.top = `${box.top - stage.top}px`;
    style.width = `${box.width}px`;
    style.height = `${box.height}px`;
  }
}

// The cursor in the pixels of the file's lines of the window under it.
function showCursor(view, event) {
  if (!layoutOn() || !view.laid) { return; }
  const box = view.canvas.getBoundingClientRect();
  const x = Math.floor((event.clientX - box.left) * view.canvas.width / box.width / view.laid.scale[0]);
  const y = Math.floor((event.clientY - box.top) * view.canvas.height / box.height / view.laid.scale[1]);
  cursorText.textContent = `${view.laid.section}  x ${x}, y ${y}`;
  cursorText.dataset.x = x;
  cursorText.dataset.y = y;
}

function showSelected() {
  for (const view of allViews()) {
    if (!view.laid) { continue; }
    for (const g of view.laid.gauges) {
      g.element.classList.toggle('selected', selected !== null && selected.g === g);
    }
  }
  if (selected === null) {
    selectedText.textContent = layoutOn() ? 'drag a gauge; its corner resizes (Shift: aspect kept)' : '';
    return;
  }
  const { w, g } = selected;
  const box = fileBox(w, g);
  selectedText.textContent = `[${w.section}] gauge${twoDigits(g.number)}=${g.name} (line ${g.line}): `
    + `${box.x}, ${box.y}, ${Math.round(box.width)} x ${Math.round(box.height)}`;
}

function select(view, w, g) {
  selected = w === null ? null : { view, w, g };
  showSelected();
}

function updateLayoutBar() {
  const n = moves.size;
  document.getElementById('unsaved').textContent = n === 0 ? '' : n === 1 ? '1 gauge moved' : `${n} gauges moved`;
  undoButton.disabled = undoStack.length === 0;
  saveButton.disabled = n === 0;
  aliasOk.hidden = !(layout && layout.owner !== null);
  if (!aliasOk.hidden) { aliasOk.querySelector('span').textContent = `save over ${layout.owner}'s panel file`; }
}

function showSaveStatus(text, error = false, reload = false) {
  saveStatus.hidden = text === '';
  saveStatus.querySelector('span').textContent = text;
  saveStatus.classList.toggle('error', error);
  reloadButton.hidden = !reload;
}

// A gauge given a place (and a size) in the pixels of the file's lines.
function setMove(w, g, to) {
  const key = moveKey(w, g);
  if (to === undefined) {
    moves.delete(key);
  } else {
    moves.set(key, { window: w.number, number: g.number, ...to });
  }
  placeBox(w, g);
  const view = w.main ? mainView : windowViews.get(w.number);
  if (view && view.open) { drawView(view); }
  showSelected();
  updateLayoutBar();
}

function startDrag(event, view, w, g, mode) {
  if (event.button !== 0 || !layoutOn()) { return; }
  event.preventDefault();
  event.stopPropagation();
  select(view, w, g);
  event.currentTarget.setPointerCapture(event.pointerId);
  const before = moves.get(moveKey(w, g));
  drag = { view, w, g, mode, x: event.clientX, y: event.clientY, from: fileBox(w, g), before, moved: false };
}

document.addEventListener('pointermove', (event) => {
  if (drag === null) { return; }
  const { view, w, g, from, before } = drag;
  if (!drag.moved && Math.abs(event.clientX - drag.x) < 2 && Math.abs(event.clientY - drag.y) < 2) { return; }
  drag.moved = true;
  const box = view.canvas.getBoundingClientRect();
  const dx = (event.clientX - drag.x) * view.canvas.width / box.width / w.scale[0];
  const dy = (event.clientY - drag.y) * view.canvas.height / box.height / w.scale[1];
  if (drag.mode === 'move') {
    const to = { x: Math.round(from.x + dx), y: Math.round(from.y + dy) };
    if (before && before.width !== undefined) { to.width = before.width; to.height = before.height; }
    setMove(w, g, to);
    return;
  }
  let width = from.width + dx;
  let height = from.height + dy;
  if (event.shiftKey) { // the aspect kept
    const k = Math.max(width / from.width, height / from.height);
    width = from.width * k;
    height = from.height * k;
  }
  setMove(w, g, { x: from.x, y: from.y, width: Math.max(1, Math.round(width)), height: Math.max(1, Math.round(height)) });
});

function endDrag() {
  if (drag === null) { return; }
  if (drag.moved) { undoStack.push({ w: drag.w, g: drag.g, before: drag.before }); }
  drag = null;
  updateLayoutBar();
}
document.addEventListener('pointerup', endDrag);
document.addEventListener('pointercancel', endDrag);

function undo() {
  const last = undoStack.pop();
  if (!last) { return; }
  selected = { view: null, w: last.w, g: last.g };
  setMove(last.w, last.g, last.before);
}

function typing(target) { return target instanceof HTMLElement && target.matches('input, textarea, select'); }

document.addEventListener('keydown', (event) => {
  if (!layoutOn() || typing(event.target)) { return; }
  if ((event.ctrlKey || event.metaKey) && !event.altKey && event.key.toLowerCase() === 'z') {
    event.preventDefault();
    undo();
    return;
  }
  const arrows = { ArrowLeft: [-1, 0], ArrowRight: [1, 0], ArrowUp: [0, -1], ArrowDown: [0, 1] };
  if (event.key === 'Escape') { select(null, null, null); return; }
  if (!(event.key in arrows) || selected === null || event.ctrlKey || event.metaKey || event.altKey) { return; }
  event.preventDefault();
  const step = event.shiftKey ? 10 : 1;
  const { w, g } = selected;
  const before = moves.get(moveKey(w, g));
  const box = fileBox(w, g);
  const to = { x: box.x + arrows[event.key][0] * step, y: box.y + arrows[event.key][1] * step };
  if (before && before.width !== undefined) { to.width = before.width; to.height = before.height; }
  undoStack.push({ w, g, before });
  setMove(w, g, to);
});

undoButton.addEventListener('click', undo);

layoutMode.addEventListener('change', () => {
  tooltip.hidden = true;
  release();
  cursorText.textContent = '';
  showOutlines();
  placeOutlines();
  showSelected();
});

saveButton.addEventListener('click', async () => {
  if (layout.owner !== null && !aliasConfirm.checked) {
    showSaveStatus(`This panel is ${layout.owner}'s (alias=): saving writes ${layout.read}. `
      + `Tick "save over ${layout.owner}'s panel file" to save there.`, true);
    return;
  }
  const body = {
    layout: layout.version,
    moves: [...moves.values()].map((m) => {
      const move = { window: m.window, number: m.number, x: m.x, y: m.y };
      if (m.width !== undefined) { move.width = m.width; move.height = m.height; }
      return move;
    }),
  };
  if (layout.owner !== null) { body.alias = true; }
  saveButton.disabled = true;
  try {
    const response = await fetch('/save', {
      method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(body),
    });
    const answer = await response.json();
    if (response.ok) {
      savedLayout = answer.layout;
      showSaveStatus(`Saved ${answer.saved}: ${answer.moved === 1 ? '1 gauge' : `${answer.moved} gauges`} moved.`);
    } else {
      if (answer.reload) { conflict = true; }
      showSaveStatus(answer.error, true, answer.reload === true);
    }
  } catch (error) {
    showSaveStatus(`not saved: ${error.message}`, true);
  }
  updateLayoutBar();
});

// The file's layout taken as it is on disk, the unsaved moves dropped.
reloadButton.addEventListener('click', () => {
  moves.clear();
  undoStack.length = 0;
  conflict = false;
  builtLayout = null;
  delete document.body.dataset.layout;
  showSaveStatus('');
  updateLayoutBar();
});

// The panel alone (`?view=panel`): no header, side panel or file bar; the
// replay bar and a live source's banner stay above it.
const panelAlone = new URLSearchParams(window.location.search).get('view') === 'panel';
document.body.classList.toggle('panel-alone', panelAlone);
document.getElementById('view-toggle').href = panelAlone ? window.location.pathname : '?view=panel';
document.getElementById('view-toggle').textContent = panelAlone ? 'Whole preview' : 'Panel alone';

listen(mainView);
window.addEventListener('blur', () => { pressingPointer = null; release(); });
window.addEventListener('resize', placeWindows);
canvas.addEventListener('pointerdown', () => { if (layoutOn()) { select(null, null, null); } });

poll();
