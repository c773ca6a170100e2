// The live preview page: polls /state at the host's 18 updates a second,
// fetches the pictures that changed (the gauges', the windows'
// backgrounds), draws the main window and every window opened over it from
// them, and sends the mouse (in window pixels), the controls (in the dials'
// units, by name) and the scenario box to the host; with a flight log, its
// player: play and pause, speed and a seek bar.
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

function showValues(state, asked) {
  for (const v of state.variables) {
    const row = document.querySelector(`.variable[data-name="${v.name}"]`);
    for (const input of row.querySelectorAll('input')) {
      const editing = document.activeElement === input && input.type === 'number';
      if (!editing && showsHost('var' + v.name, asked) && typeof v.value === 'number') {
        input.value = input.type === 'number' ? shown(v.value, v.step) : v.value;
      }
    }
    row.querySelector('.host').textContent = hostText(v.token, v.host);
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
    if (shown) { context.drawImage(shown.picture, g.picture[0], g.picture[1]); }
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
}

function toggleWindow(view, button, open) {
  view.open = open;
  view.canvas.hidden = !open;
  button.setAttribute('aria-pressed', String(open));
  view.stale = true;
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
    canvas.parentElement.appendChild(element);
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
    if (!built) {
      canvas.width = state.panel.width;
      canvas.height = state.panel.height;
      if (state.panel.title) { document.title = `${state.panel.title} - live preview`; }
      buildVariables(state.variables);
      buildFailures(state.failures);
      buildWindows(state.windows);
      for (const e of state.event_names) { eventNames.set(e.id, e.name); }
      built = true;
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

function listen(view) {
  view.canvas.addEventListener('mousemove', (event) => {
    if (!built) { return; }
    const stage = canvas.parentElement.getBoundingClientRect();
    tooltip.style.left = `${event.clientX - stage.left + 14}px`;
    tooltip.style.top = `${event.clientY - stage.top + 18}px`;
    hover({ view, point: windowPoint(view, event) });
  });
  view.canvas.addEventListener('mousedown', (event) => {
    if (event.button !== 0 || !built) { return; }
    event.preventDefault();
    pressed = true;
    mouseSend('/press', windowPoint(view, event));
  });
  view.canvas.addEventListener('mouseup', release);
  view.canvas.addEventListener('mouseleave', () => { tooltip.hidden = true; release(); });
}

listen(mainView);
window.addEventListener('blur', release);
window.addEventListener('resize', placeWindows);

poll();
