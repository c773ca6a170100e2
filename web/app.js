// The live preview page: polls /state at the host's 18 updates a second,
// fetches the pictures that changed (the gauges', the panel background's),
// draws the panel from them, and sends the mouse (in panel pixels), the
// controls and the scenario box to the host.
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

// Key events the gauges raise, by name, for the event log.
const EVENT_NAMES = {
  '0x102C1': 'battery switch',
  '0x102C2': 'alternator switch',
  '0x102BD': 'fuel pump switch',
  '0x10142': 'pitot heat switch',
  '0x10018': 'strobe lights switch',
  '0x1034B': 'navigation lights switch',
  '0x100D6': 'panel lights switch',
  '0x100DE': 'flaps down a notch',
  '0x100DF': 'flaps up a notch',
  '0x1015B': 'altimeter setting up',
  '0x1015C': 'altimeter setting down',
  '0x101A9': 'tank selector to R.H MAIN',
  '0x101A5': 'tank selector to CENTER',
  '0x101A6': 'tank selector to L.H MAIN',
};

const canvas = document.getElementById('panel');
const context = canvas.getContext('2d');
const tooltip = document.getElementById('tooltip');
const statusLine = document.getElementById('status');

let gauges = []; // from /state: name, box (x, y, width, height), pixels, picture (x, y, width, height), frame
const pictures = new Map(); // place in the list -> { frame, picture }
let background = { version: null, picture: null }; // the panel's bitmap as lit now
let lastEvent = 0;
let built = false;
let pressed = false;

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

function buildVariables(variables) {
  const holder = document.getElementById('variables');
  for (const v of variables) {
    const row = document.createElement('div');
    row.className = 'variable';
    row.dataset.token = v.token;
    const id = 'var-' + v.token;
    row.innerHTML = `<label for="${id}"></label><input type="range" id="${id}"><input type="number">`;
    const label = row.querySelector('label');
    label.textContent = `${v.name} (${v.token}) `;
    const unit = document.createElement('span');
    unit.className = 'unit';
    unit.textContent = v.unit;
    label.appendChild(unit);
    const inputs = row.querySelectorAll('input');
    const send = latestOnly((value) => changing('var' + v.token, sendOrShow('/set', { token: v.token, value })));
    for (const input of inputs) {
      input.min = v.min;
      input.max = v.max;
      input.step = v.step;
      input.value = v.value;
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
    const row = document.querySelector(`.variable[data-token="${v.token}"]`);
    for (const input of row.querySelectorAll('input')) {
      const editing = document.activeElement === input && input.type === 'number';
      if (!editing && showsHost('var' + v.token, asked) && typeof v.value === 'number') { input.value = v.value; }
    }
  }
  const table = document.getElementById('readouts');
  table.replaceChildren(...state.readouts.map((r) => {
    const tr = document.createElement('tr');
    tr.dataset.token = r.token;
    tr.innerHTML = '<td></td><td></td>';
    tr.cells[0].textContent = `${r.name} (${r.token})`;
    tr.cells[1].textContent = r.value;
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
}

function logEvents(events) {
  const list = document.getElementById('events');
  for (const e of events) {
    const item = document.createElement('li');
    item.value = e.n;
    item.dataset.id = e.id;
    item.textContent = `${e.id} ${EVENT_NAMES[e.id] || ''} (${e.source})`;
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

// A gauge's picture is drawn at the size its box shows it: the page places
// it on whole panel pixels as it comes.
async function fetchGauge(gauge, place) {
  const name = encodeURIComponent(gauge.name);
  const picture = await fetchPicture(`/frame.png?gauge=${name}&place=${place}&v=${gauge.frame}`);
  if (picture === null) { return; }
  const old = pictures.get(place);
  if (old) { old.picture.close(); }
  pictures.set(place, { frame: gauge.frame, picture });
}

async function fetchBackground(version) {
  const picture = version === null ? null : await fetchPicture(`/background.png?v=${version}`);
  if (background.picture) { background.picture.close(); }
  background = { version, picture };
}

// The whole panel again: the background (or the panel colour of the grid),
// then every gauge's picture on its box, in draw order, as `render panel`
// lays them.
function drawPanel() {
  context.clearRect(0, 0, canvas.width, canvas.height);
  if (background.picture) {
    context.drawImage(background.picture, 0, 0, canvas.width, canvas.height);
  }
  gauges.forEach((g, place) => {
    const shown = pictures.get(place);
    if (shown) { context.drawImage(shown.picture, g.picture[0], g.picture[1]); }
  });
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
      built = true;
    }
    gauges = state.gauges;
    showValues(state, started);
    logEvents(state.events);
    lastEvent = state.last;
    const changed = [];
    gauges.forEach((g, place) => {
      if ((pictures.get(place) || {}).frame !== g.frame) { changed.push(fetchGauge(g, place)); }
    });
    const fetches = [...changed];
    const backgroundChanged = state.panel.background !== background.version;
    if (backgroundChanged) { fetches.push(fetchBackground(state.panel.background)); }
    await Promise.all(fetches);
    if (changed.length > 0 || backgroundChanged) { drawPanel(); }
    canvas.dataset.update = state.update;
    if (statusLine.textContent === 'no answer from the host') { showStatus(''); }
  } catch (error) {
    showStatus('no answer from the host');
  }
  setTimeout(poll, Math.max(0, UPDATE_MS - (performance.now() - started)));
}

// The panel pixel under a mouse event; the host finds the gauge there.
function panelPoint(event) {
  const box = canvas.getBoundingClientRect();
  const x = Math.floor((event.clientX - box.left) * canvas.width / box.width);
  const y = Math.floor((event.clientY - box.top) * canvas.height / box.height);
  return { x: Math.min(Math.max(x, 0), canvas.width - 1), y: Math.min(Math.max(y, 0), canvas.height - 1) };
}

// Hover requests: one at a time, always for the latest point.
const hover = latestOnly(async (point) => {
  const answer = await mouseSend('/hover', point);
  if (answer === null) { return; }
  canvas.style.cursor = answer.cursor === null ? 'default' : (CURSORS[answer.cursor] || 'default');
  if (answer.text) {
    tooltip.textContent = answer.text;
    tooltip.dataset.help = answer.help;
    tooltip.hidden = false;
  } else {
    tooltip.hidden = true;
  }
});

canvas.addEventListener('mousemove', (event) => {
  if (!built) { return; }
  const view = canvas.parentElement.getBoundingClientRect();
  tooltip.style.left = `${event.clientX - view.left + 14}px`;
  tooltip.style.top = `${event.clientY - view.top + 18}px`;
  hover(panelPoint(event));
});

function release() {
  if (pressed) {
    pressed = false;
    mouseSend('/release', {});
  }
}

canvas.addEventListener('mousedown', (event) => {
  if (event.button !== 0 || !built) { return; }
  event.preventDefault();
  pressed = true;
  mouseSend('/press', panelPoint(event));
});
canvas.addEventListener('mouseup', release);
canvas.addEventListener('mouseleave', () => { tooltip.hidden = true; release(); });
window.addEventListener('blur', release);

poll();
