// Browser tests of the live preview: starts `panelhost serve` on a free port
// with the aircraft's panel file (once more playing the sample flight log),
// then with a real aircraft's panel file of several windows and other
// makers' gauges, then with --edit on copies of a panel file written as
// aircraft makers' files are (CRLF, the code page, UTF-16), then flying a
// live source (the simulator's source, on a property server the test plays
// itself: the values it answers, silence, a pause; and lines of values the
// test sends over UDP), drives the
// system's Chromium through playwright-core and checks what the page shows
// and what a save writes. Prints one line a test and a closing "N
// passed, N failed"; exits non-zero when a test fails.
//
// Settings (environment):
//   PANELHOST      the panelhost program (required)
//   VELKO_PANEL    the panel file (required: panel/panel.cfg)
//   VELKO_LOG      the flight log the player plays (required: panel/sample-flight.csv)
//   VELKO_AIRCRAFT a real aircraft's panel file (required: tests/aircraft/...)
//   VELKO_GAUGES   the folder of the built modules, for VELKO_AIRCRAFT (required)
//   CHROMIUM       the browser (default: chromium on PATH)
//   VELKO_OUT_DIR  where the screenshot goes (required)
//   VELKO_DOCS_IMAGE  a copy of the screenshot for the README (optional)
import { spawn, execFileSync } from 'node:child_process';
import { createSocket } from 'node:dgram';
import { createServer } from 'node:net';
import { copyFileSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { chromium } from 'playwright-core';

const WAIT_MS = 5000;

// Points on the gauges, in gauge pixels.
const BATT = { gauge: 'Velkoswitches', x: 75, y: 200 };
const KNOB_UP = { gauge: 'Velkoaltimeter', x: 63, y: 307 };
const AIRSPEED = { gauge: 'Velkoairspeed', x: 174, y: 174 };
const DRUM_BOX = { gauge: 'Velkoaltimeter', x: 240, y: 160, width: 60, height: 30 }; // the setting window
const BETWEEN_THE_GAUGES = { x: 530, y: 50 }; // panel pixels: the bare panel

function setting(name) {
  const value = process.env[name];
  if (!value) {
    throw new Error(`${name} is not set`);
  }
  return value;
}

function findChromium() {
  if (process.env.CHROMIUM) {
    return process.env.CHROMIUM;
  }
  try {
    return execFileSync('sh', ['-c', 'command -v chromium'], { encoding: 'utf8' }).trim();
  } catch {
    throw new Error('chromium is not on PATH (set CHROMIUM)');
  }
}

async function waitFor(what, check, timeout = WAIT_MS) {
  const end = Date.now() + timeout;
  let last;
  for (;;) {
    try {
      last = await check();
      if (last) {
        return last;
      }
    } catch (error) {
      last = error;
    }
    if (Date.now() > end) {
      throw new Error(`timed out waiting for ${what} (last: ${last})`);
    }
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

// `quiet`: its warnings (what the panel file passes over) are not shown.
function startServer(panelhost, panel, extra = [], quiet = false, port = 0) {
  return new Promise((resolve, reject) => {
    const child = spawn(panelhost, ['serve', '--port', String(port), '--panel', panel, ...extra],
      { stdio: ['ignore', 'pipe', quiet ? 'ignore' : 'inherit'] });
    let out = '';
    child.stdout.on('data', (chunk) => {
      out += chunk;
      const found = out.match(/http:\/\/127\.0\.0\.1:\d+\//);
      if (found) {
        resolve({ child, url: found[0] });
      }
    });
    child.on('exit', (code) => reject(new Error(`panelhost serve ended (status ${code}): ${out}`)));
    setTimeout(() => reject(new Error('panelhost serve printed no address')), WAIT_MS);
  });
}

// The page's view of the panel.
async function hostState(page) {
  return page.evaluate(async () => (await fetch('/state')).json());
}

// A variable's host value in the state's list.
function variable(state, list, token) {
  return state[list].find((v) => v.token === token).host;
}

// A point on a gauge in page (CSS) pixels.
async function pagePoint(page, point) {
  const state = await hostState(page);
  const g = state.gauges.find((x) => x.name === point.gauge);
  const box = await page.locator('#panel').boundingBox();
  const scale = box.width / state.panel.width;
  return {
    x: box.x + (g.x + (point.x + 0.5) * g.width / g.pixels[0]) * scale,
    y: box.y + (g.y + (point.y + 0.5) * g.height / g.pixels[1]) * scale,
  };
}

// The canvas (panel) pixels of a box on a gauge, given in gauge pixels, as
// one string.
async function canvasPixels(page, area) {
  const state = await hostState(page);
  const g = state.gauges.find((x) => x.name === area.gauge);
  const sx = g.width / g.pixels[0];
  const sy = g.height / g.pixels[1];
  const x = Math.floor(g.x + area.x * sx);
  const y = Math.floor(g.y + area.y * sy);
  const w = Math.max(1, Math.ceil((area.width || 1) * sx));
  const h = Math.max(1, Math.ceil((area.height || 1) * sy));
  return page.evaluate(([px, py, pw, ph]) => {
    const data = document.getElementById('panel').getContext('2d').getImageData(px, py, pw, ph).data;
    return Array.from(data).join(',');
  }, [x, y, w, h]);
}

const tests = [];
// `group`: the server the test's page shows: 'panel', 'replay' (the panel
// playing the sample flight log) or 'aircraft'.
function test(name, run, group = 'panel') {
  tests.push({ name, run, group });
}

test('the page shows the panel, a control for every variable and every failure', async (page) => {
  await waitFor('the panel drawn', () => page.evaluate(() => Number(document.getElementById('panel').dataset.update) > 0));
  const state = await hostState(page);
  const size = await page.locator('#panel').evaluate((c) => [c.width, c.height]);
  if (size[0] !== state.panel.width || size[1] !== state.panel.height || state.panel.background === null) {
    throw new Error(`canvas ${size} for the panel ${JSON.stringify(state.panel)}`);
  }
  // The background is drawn between the gauges, as /background.png has it.
  const [shown, served] = await page.evaluate(async ([x, y]) => {
    const picture = await createImageBitmap(await (await fetch('/background.png')).blob());
    const scratch = new OffscreenCanvas(picture.width, picture.height).getContext('2d');
    scratch.drawImage(picture, 0, 0);
    return [Array.from(document.getElementById('panel').getContext('2d').getImageData(x, y, 1, 1).data).join(','),
      Array.from(scratch.getImageData(x, y, 1, 1).data).join(',')];
  }, [BETWEEN_THE_GAUGES.x, BETWEEN_THE_GAUGES.y]);
  if (shown !== served || !shown.endsWith(',255')) {
    throw new Error(`the panel between the gauges shows ${shown}, its background ${served}`);
  }
  const tokens = await page.locator('.variable').evaluateAll((rows) => rows.map((r) => Number(r.dataset.token)));
  const expected = [61, 74, 76, 80, 83, 390, 391, 146, 147, 418, 425, 303, 304, 305, 5];
  if (JSON.stringify([...tokens].sort((a, b) => a - b)) !== JSON.stringify([...expected].sort((a, b) => a - b))) {
    throw new Error(`variable controls: ${tokens}`);
  }
  const keys = await page.locator('#failures input').evaluateAll((boxes) => boxes.map((b) => Number(b.dataset.key)));
  if (JSON.stringify(keys) !== JSON.stringify([6, 7, 8, 10, 12, 20])) {
    throw new Error(`failure toggles: ${keys}`);
  }
});

test('each gauge comes at the size its box shows it and is drawn as it comes', async (page) => {
  await waitFor('the panel drawn', () => page.evaluate(() => Number(document.getElementById('panel').dataset.update) > 0));
  const state = await hostState(page);
  const place = state.gauges.findIndex((g) => g.name === 'Velkoairspeed');
  const g = state.gauges[place];
  // The dial's face, well inside the box: opaque, and untouched by the needle at rest.
  const at = [Math.round(g.picture[2] * 0.75), Math.round(g.picture[3] * 0.5)];
  const [size, shown, served] = await page.evaluate(async ([name, place, frame, picture, at]) => {
    const url = `/frame.png?gauge=${name}&place=${place}&v=${frame}`;
    const served = await createImageBitmap(await (await fetch(url)).blob());
    const scratch = new OffscreenCanvas(served.width, served.height).getContext('2d');
    scratch.drawImage(served, 0, 0);
    const panel = document.getElementById('panel').getContext('2d');
    return [[served.width, served.height],
      Array.from(panel.getImageData(picture[0] + at[0], picture[1] + at[1], 1, 1).data).join(','),
      Array.from(scratch.getImageData(at[0], at[1], 1, 1).data).join(',')];
  }, [g.name, place, g.frame, g.picture, at]);
  if (size[0] !== g.width || size[1] !== g.height || g.picture[2] !== g.width || g.picture[3] !== g.height) {
    throw new Error(`the airspeed picture is ${size} for its box ${JSON.stringify(g)}`);
  }
  if (shown !== served || !served.endsWith(',255')) {
    throw new Error(`the panel shows ${shown} where the airspeed picture has ${served}`);
  }
});

test('clicking BATT on the panel changes its picture and logs its event', async (page) => {
  const area = { gauge: 'Velkoswitches', x: 65, y: 185, width: 40, height: 60 };
  const before = await canvasPixels(page, area);
  const at = await pagePoint(page, BATT);
  await page.mouse.click(at.x, at.y);
  await waitFor('the event 0x102C1 in the log', () => page.locator('#events li[data-id="0x102C1"]').count());
  // Named as the host names it in /state.
  const logged = await page.locator('#events li[data-id="0x102C1"]').first().textContent();
  if (logged !== '0x102C1 battery switch (mouse)') { throw new Error(`the log says '${logged}'`); }
  await waitFor('the battery on', async () => variable(await hostState(page), 'readouts', 364) === 1);
  await waitFor('the BATT picture to change', async () => (await canvasPixels(page, area)) !== before);
});

test('clicking the altimeter knob moves the setting drum', async (page) => {
  const start = variable(await hostState(page), 'variables', 76);
  const before = await canvasPixels(page, DRUM_BOX);
  const at = await pagePoint(page, KNOB_UP);
  await page.mouse.click(at.x, at.y);
  await waitFor('the setting one hundredth up',
    async () => Math.abs(variable(await hostState(page), 'variables', 76) - (start + 0.01)) < 1e-9);
  await waitFor('the drum to move', async () => (await canvasPixels(page, DRUM_BOX)) !== before);
});

test('holding the knob repeats its event', async (page) => {
  const start = variable(await hostState(page), 'variables', 76);
  const at = await pagePoint(page, KNOB_UP);
  await page.mouse.move(at.x, at.y);
  await page.mouse.down();
  // At 18 updates a second: the press, then repeats from 0.5 s on, every 1/3 s.
  await waitFor('three repeats', async () => variable(await hostState(page), 'variables', 76) >= start + 0.035);
  await page.mouse.up();
  await waitFor('the hold to end', async () => !(await hostState(page)).held);
  const after = variable(await hostState(page), 'variables', 76);
  await page.waitForTimeout(700);
  if (variable(await hostState(page), 'variables', 76) !== after) {
    throw new Error('the setting kept moving after the release');
  }
});

// ---------------------------------------------------------------------------
// A tablet: a finger on the panel, the panel alone
// ---------------------------------------------------------------------------

// A page of its own with touch input on, as a tablet's browser has it.
async function touchPage(page, url) {
  const view = await page.context().newPage();
  const cdp = await view.context().newCDPSession(view);
  await cdp.send('Emulation.setTouchEmulationEnabled', { enabled: true, maxTouchPoints: 5 });
  await view.goto(url);
  await waitFor('the panel drawn', () => view.evaluate(() => Number(document.getElementById('panel').dataset.update) > 0));
  // A finger down at a point, and up: touch events as the screen sends them.
  view.finger = {
    down: (at) => cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [{ x: at.x, y: at.y }] }),
    up: () => cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] }),
  };
  return view;
}

test('a finger on BATT turns the battery over, as a click does', async (page, server) => {
  const view = await touchPage(page, server.url);
  try {
    const start = variable(await hostState(view), 'readouts', 364);
    const at = await pagePoint(view, BATT);
    await view.finger.down(at);
    await view.finger.up();
    await waitFor('the battery turned over', async () => variable(await hostState(view), 'readouts', 364) === 1 - start);
    await waitFor('the press released', async () => !(await hostState(view)).held);
    // No second finger's press while one is down: the first one's release ends it.
    await view.finger.down(at);
    await view.finger.up();
    await waitFor('the battery back', async () => variable(await hostState(view), 'readouts', 364) === start);
  } finally {
    await view.close();
  }
});

test('a finger held on the altimeter knob repeats its event until lifted', async (page, server) => {
  const view = await touchPage(page, server.url);
  try {
    const start = variable(await hostState(view), 'variables', 76);
    const at = await pagePoint(view, KNOB_UP);
    await view.finger.down(at);
    // As the held mouse: the press, then repeats from 0.5 s on, every 1/3 s.
    await waitFor('three repeats', async () => variable(await hostState(view), 'variables', 76) >= start + 0.035);
    if (!(await hostState(view)).held) { throw new Error('the knob is not held while the finger is down'); }
    await view.finger.up();
    await waitFor('the hold to end', async () => !(await hostState(view)).held);
    const after = variable(await hostState(view), 'variables', 76);
    await view.waitForTimeout(700);
    if (variable(await hostState(view), 'variables', 76) !== after) {
      throw new Error('the setting kept moving after the finger was lifted');
    }
  } finally {
    await view.close();
  }
});

test('?view=panel shows the panel alone, whole on the screen, and it still takes a finger', async (page, server) => {
  // The header's link leads there.
  const link = await page.locator('#view-toggle').getAttribute('href');
  if (link !== '?view=panel') { throw new Error(`the header links to ${link}`); }
  const view = await touchPage(page, `${server.url}?view=panel`);
  try {
    await view.setViewportSize({ width: 1024, height: 768 }); // a tablet on its side
    for (const hidden of ['aside', '#file-bar', 'header h1', '#clock']) {
      if (await view.locator(hidden).isVisible()) { throw new Error(`${hidden} shows beside the panel alone`); }
    }
    await waitFor('the panel as large as the screen shows it whole', async () => {
      const box = await view.locator('#panel').boundingBox();
      return box.height <= 768 + 0.5 && box.width <= 1024 + 0.5 && (box.width > 1023 || box.height > 767) && box;
    });
    const back = await view.locator('#view-toggle');
    if (!(await back.isVisible()) || (await back.textContent()) !== 'Whole preview') {
      throw new Error('no way back to the whole preview');
    }
    const start = variable(await hostState(view), 'readouts', 364);
    await view.finger.down(await pagePoint(view, BATT));
    await view.finger.up();
    await waitFor('the battery turned over', async () => variable(await hostState(view), 'readouts', 364) === 1 - start);
    await view.finger.down(await pagePoint(view, BATT));
    await view.finger.up();
    await waitFor('the battery back', async () => variable(await hostState(view), 'readouts', 364) === start);
  } finally {
    await view.close();
  }
});

test('hovering the airspeed indicator shows its tooltip, the bare panel none', async (page) => {
  const at = await pagePoint(page, AIRSPEED);
  await page.mouse.move(at.x, at.y);
  await waitFor('the tooltip', async () => (await page.locator('#tooltip').isVisible()) &&
    (await page.locator('#tooltip').textContent()) === 'Airspeed indicator');
  const batt = await pagePoint(page, BATT);
  await page.mouse.move(batt.x, batt.y);
  await waitFor('the hand cursor over BATT',
    async () => (await page.locator('#panel').evaluate((c) => c.style.cursor)) === 'pointer');
  const box = await page.locator('#panel').boundingBox();
  const scale = box.width / (await hostState(page)).panel.width;
  await page.mouse.move(box.x + (BETWEEN_THE_GAUGES.x + 0.5) * scale, box.y + (BETWEEN_THE_GAUGES.y + 0.5) * scale);
  await waitFor('no tooltip and the default cursor on the bare panel', async () => (await page.locator('#tooltip').isHidden()) &&
    (await page.locator('#panel').evaluate((c) => c.style.cursor)) === 'default');
});

test('a control sets its host variable and the needle follows', async (page) => {
  const area = { gauge: 'Velkoairspeed', x: 60, y: 60, width: 230, height: 230 };
  const before = await canvasPixels(page, area);
  const input = page.locator('.variable[data-token="61"] input[type=number]');
  await input.fill('150');
  await waitFor('airspeed 150', async () => variable(await hostState(page), 'variables', 61) === 150);
  await waitFor('the needle to move', async () => (await canvasPixels(page, area)) !== before);
  await page.locator('#failures input[data-key="20"]').check();
  await waitFor('failure 20 on', async () => (await hostState(page)).failures.find((f) => f.key === 20).on);
  await page.locator('#failures input[data-key="20"]').uncheck();
  await waitFor('failure 20 off', async () => !(await hostState(page)).failures.find((f) => f.key === 20).on);
});

test('the scenario box runs script commands and refuses file commands', async (page) => {
  await page.locator('#scenario').fill('set 390 2400\nupdate 18\nhover Velkoairspeed 174 174');
  await page.locator('#run').click();
  await waitFor('the hover line', async () => (await page.locator('#output').textContent()).includes('"help":"0xAB02"'));
  await waitFor('engine speed 2400', async () => variable(await hostState(page), 'variables', 390) === 2400);
  await page.locator('#scenario').fill('render Velkoairspeed /tmp/x.png');
  await page.locator('#run').click();
  await waitFor('the refusal', async () => (await page.locator('#output').textContent()).includes("'render' is not available"));
});

test('the controls are in the dials\' units, the token and host value beside each', async (page) => {
  const row = page.locator('.variable[data-name="oil_pressure"]');
  if ((await row.locator('.unit').textContent()) !== 'psi') {
    throw new Error(`oil pressure in ${await row.locator('.unit').textContent()}`);
  }
  await row.locator('input[type=number]').fill('60');
  await waitFor('oil pressure 60 psi, 8400 in the host', async () => variable(await hostState(page), 'variables', 418) === 8400);
  await waitFor('the host value beside the control', async () => (await row.locator('.host').textContent()) === 'token 418: 8400');
  const manifold = page.locator('.variable[data-name="manifold_pressure"]');
  await manifold.locator('input[type=number]').fill('24');
  await waitFor('24 inHg, 1800 in the host', async () => variable(await hostState(page), 'variables', 391) === 1800);
  await page.locator('#scenario').fill('set battery on\nset flaps half');
  await page.locator('#run').click();
  await waitFor('the readouts in words', async () =>
    (await page.locator('#readouts tr[data-name="flaps"] td').allTextContents()).join('|') === 'Flaps|half|token 328: 8192');
  if (!(await page.locator('#replay').isHidden())) {
    throw new Error('a player without a flight log');
  }
  await page.locator('#scenario').fill('set flaps up');
  await page.locator('#run').click();
  await waitFor('the flaps up again', async () => variable(await hostState(page), 'readouts', 328) === 0);
});

test('night dims the panel and the screenshot is taken', async (page) => {
  const bare = () => page.evaluate(([x, y]) => document.getElementById('panel').getContext('2d')
    .getImageData(x, y, 1, 1).data[0], [BETWEEN_THE_GAUGES.x, BETWEEN_THE_GAUGES.y]);
  const day = await bare();
  await page.locator('#light-night').check();
  await waitFor('night', async () => (await hostState(page)).light === 'night');
  await waitFor('the background dimmed', async () => (await bare()) === Math.round(day * 0.3));
  await page.locator('#light-day').check();
  await waitFor('day', async () => (await hostState(page)).light === 'day');
  // A cruise, its needles settled at once by the scenario's updates.
  await page.locator('#scenario').fill(['set 61 120', 'set 74 3500', 'set 83 90', 'set 390 2300', 'set 391 1800',
    'set 146 380', 'set 147 9900', 'set 418 8400', 'set 425 840', 'update 1000'].join('\n'));
  await page.locator('#run').click();
  await waitFor('the cruise', async () => variable(await hostState(page), 'variables', 391) === 1800);
  await page.mouse.move(1, 1);
  await page.locator('aside').evaluate((side) => { side.scrollTop = 0; });
  await page.waitForTimeout(1500);
  const shot = join(setting('VELKO_OUT_DIR'), 'serve.png');
  await page.screenshot({ path: shot });
  if (process.env.VELKO_DOCS_IMAGE) {
    mkdirSync(dirname(process.env.VELKO_DOCS_IMAGE), { recursive: true });
    copyFileSync(shot, process.env.VELKO_DOCS_IMAGE);
  }
});

// ---------------------------------------------------------------------------
// The flight log player (serve --replay)
// ---------------------------------------------------------------------------

// The player, as the state has it.
async function replayState(page) {
  return (await hostState(page)).replay;
}

test('the flight log plays on the panel, its time and values shown', async (page) => {
  await waitFor('the player', async () => page.locator('#replay').isVisible());
  const first = await replayState(page);
  if (first.file.split('/').pop() !== 'sample-flight.csv' || first.duration !== 600 || !first.playing) {
    throw new Error(`the player: ${JSON.stringify(first)}`);
  }
  await waitFor('the log time moving on', async () => (await replayState(page)).time >= first.time + 0.5);
  await waitFor('the time shown', async () => (await page.locator('#replay-time').textContent()).match(/^09:4\d:\d\d \+\d:\d\d \/ 10:00$/));
}, 'replay');

test('pause holds the time, the seek bar jumps, play and speed move on', async (page) => {
  await page.locator('#replay-play').click();
  await waitFor('paused', async () => !(await replayState(page)).playing &&
    (await page.locator('#replay-play').textContent()) === 'Play');
  const held = (await replayState(page)).time;
  await page.waitForTimeout(500);
  if ((await replayState(page)).time !== held) {
    throw new Error('the time moved while paused');
  }
  // The cruise: 520 s into the log.
  const area = { gauge: 'Velkotachometer', x: 60, y: 60, width: 230, height: 230 };
  const before = await canvasPixels(page, area);
  await page.locator('#replay-seek').evaluate((bar) => {
    bar.value = 520;
    bar.dispatchEvent(new Event('input', { bubbles: true }));
  });
  await waitFor('the seek to 520 s', async () => (await replayState(page)).time === 520);
  await waitFor('the clock of 520 s', async () => (await page.locator('#replay-time').textContent()).startsWith('09:49:47 +8:40'));
  const state = await hostState(page);
  const rpm = state.variables.find((v) => v.name === 'engine_rpm').value;
  if (!(rpm > 2300 && rpm < 2500)) {
    throw new Error(`engine speed ${rpm} in the cruise`);
  }
  await waitFor('the tachometer needle to move', async () => (await canvasPixels(page, area)) !== before);
  await page.locator('#replay-speed').selectOption('10');
  await waitFor('speed 10', async () => (await replayState(page)).speed === 10);
  await page.locator('#replay-play').click();
  await waitFor('ten seconds of log played in about one', async () => (await replayState(page)).time >= 530, 3000);
  if (!(await replayState(page)).playing) {
    throw new Error('not playing');
  }
  await page.mouse.move(1, 1);
  await page.screenshot({ path: join(setting('VELKO_OUT_DIR'), 'serve-replay.png') });
}, 'replay');

// The whole panel as the page shows it, as one word, once the page has drawn
// the host's latest update.
async function shownPanel(page) {
  const update = (await hostState(page)).update;
  await waitFor(`update ${update} drawn`, () => page.evaluate((u) => Number(document.getElementById('panel').dataset.update) >= u, update));
  return page.evaluate(() => {
    const canvas = document.getElementById('panel');
    const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    let hash = 2166136261;
    for (let i = 0; i < data.length; i += 1) {
      hash = Math.imul(hash ^ data[i], 16777619) >>> 0;
    }
    return `${canvas.width}x${canvas.height} ${hash.toString(16)}`;
  });
}

// 18 host updates a second of log time at any speed: a log played through
// the page's controls (paused on the way, the speed chosen, played on) ends
// with the same panel at 1x, 5x and 30x; paused, the panel holds still.
test('the panel at the log\'s end is the same at every speed, paused on the way', async (page) => {
  const folder = mkdtempSync(join(tmpdir(), 'velko-speeds-'));
  const log = join(folder, 'climb.csv');
  const rows = ['time,airspeed,engine_rpm,manifold_pressure,oil_pressure,heading,altitude'];
  for (let t = 0; t <= 10; t += 1) {
    rows.push(`${t},${15 * t},${900 + 160 * t},${12 + 1.6 * t},${15 + 5 * t},${(340 + 9 * t) % 360},${150 * t}`);
  }
  writeFileSync(log, `${rows.join('\n')}\n`);
  const shown = {};
  try {
    for (const speed of ['1', '5', '30']) {
      const server = await startServer(setting('PANELHOST'), setting('VELKO_PANEL'), ['--replay', log], true);
      const view = await page.context().newPage();
      try {
        await view.goto(server.url);
        await waitFor('the player', async () => view.locator('#replay').isVisible());
        await view.locator('#replay-play').click();
        await waitFor('paused', async () => !(await replayState(view)).playing &&
          (await view.locator('#replay-play').textContent()) === 'Play');
        const paused = await replayState(view);
        const held = await shownPanel(view);
        await view.waitForTimeout(400);
        if ((await replayState(view)).time !== paused.time || (await shownPanel(view)) !== held) {
          throw new Error(`${speed}x: the panel moved while paused at ${paused.time} s`);
        }
        await view.locator('#replay-speed').selectOption(speed);
        await waitFor(`speed ${speed}`, async () => (await replayState(view)).speed === Number(speed));
        await view.locator('#replay-play').click();
        await waitFor(`the end at ${speed}x`, async () => {
          const r = await replayState(view);
          return !r.playing && r.time === r.duration;
        }, WAIT_MS + (paused.duration - paused.time) * 1000 / Number(speed));
        shown[speed] = await shownPanel(view);
      } finally {
        await view.close();
        server.child.kill();
      }
    }
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
  if (shown['5'] !== shown['1'] || shown['30'] !== shown['1']) {
    throw new Error(`the panel at the end: ${JSON.stringify(shown)}`);
  }
}, 'replay');

test('the player names the instruments the log has no data for', async (page) => {
  // The sample flight has no center tank column.
  await waitFor('the player', async () => page.locator('#replay').isVisible());
  const sample = await replayState(page);
  if (JSON.stringify(sample.no_data) !== '["center_tank"]') {
    throw new Error(`the sample flight's readings without data: ${JSON.stringify(sample.no_data)}`);
  }
  await waitFor('the bar naming it', async () =>
    (await page.locator('#replay-no-data').textContent()) === 'No data: center tank' &&
    page.locator('#replay-no-data').isVisible());
  // A log of the engine alone: the flight instruments named, in the table's order; one of every reading none.
  const folder = mkdtempSync(join(tmpdir(), 'velko-no-data-'));
  const logs = {
    engine: ['time,rpm,oil_pressure,oil_temperature,cht,manifold_pressure,fuel_pressure,left_tank[%],right_tank[%]',
      '0,2300,60,180,350,24,30,50,50', '1,2310,61,181,351,24.1,30,50,50'],
    all: ['time,airspeed,altitude,altimeter_setting,bank,heading,rpm,map,cht,oil_temperature,oil_pressure,' +
      'fuel_pressure,left_tank[%],right_tank[%],center_tank[%]',
      '0,100,3000,29.92,0,90,2300,24,350,180,60,30,50,50,50', '1,101,3010,29.92,1,91,2300,24,350,180,60,30,50,50,50'],
  };
  const expected = {
    engine: ['No data: airspeed, altitude, bank, heading, center tank', false],
    all: ['No data: ', true],
  };
  try {
    for (const [name, rows] of Object.entries(logs)) {
      const log = join(folder, `${name}.csv`);
      writeFileSync(log, `${rows.join('\n')}\n`);
      const server = await startServer(setting('PANELHOST'), setting('VELKO_PANEL'), ['--replay', log], true);
      const view = await page.context().newPage();
      try {
        await view.goto(server.url);
        await waitFor('the player', async () => view.locator('#replay').isVisible());
        const [text, hidden] = expected[name];
        await waitFor(`${name}: ${text}`, async () =>
          (await view.locator('#replay-no-data').textContent()) === text &&
          (await view.locator('#replay-no-data').isHidden()) === hidden);
      } finally {
        await view.close();
        server.child.kill();
      }
    }
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
}, 'replay');

// ---------------------------------------------------------------------------
// A real aircraft's panel file
// ---------------------------------------------------------------------------

// A window opened over the main one: its canvas and its place in page pixels.
async function windowBox(page, number) {
  const overlay = page.locator(`canvas.window[data-window="${number}"]`);
  return { overlay, box: await overlay.boundingBox(), size: await overlay.evaluate((c) => [c.width, c.height]) };
}

test('a toggle for every other window; the visible ones open where the host puts them', async (page) => {
  await waitFor('the panel drawn', () => page.evaluate(() => Number(document.getElementById('panel').dataset.update) > 0));
  const toggles = await page.locator('#windows button').evaluateAll((buttons) => buttons.map((b) =>
    `${b.textContent}:${b.getAttribute('aria-pressed')}${b.disabled ? ':disabled' : ''}`));
  // The throttle quadrant's bitmap is missing: a placeholder of its size, opened as any other.
  const expected = ['Radio Stack:true', 'GPS:false', 'Overhead:false', 'Mini Panel:false', 'Throttle Quadrant:false'];
  if (JSON.stringify(toggles) !== JSON.stringify(expected)) {
    throw new Error(`toggles: ${toggles}`);
  }
  const state = await hostState(page);
  const radio = state.windows.find((w) => w.number === 1);
  const main = await page.locator('#panel').boundingBox();
  const scale = main.width / state.panel.width;
  const { box } = await windowBox(page, 1);
  const want = { x: main.x + radio.place.x * scale, y: main.y + radio.place.y * scale, width: radio.place.width * scale };
  if (Math.abs(box.x - want.x) > 1 || Math.abs(box.y - want.y) > 1 || Math.abs(box.width - want.width) > 1) {
    throw new Error(`the radio stack at ${JSON.stringify(box)}, not ${JSON.stringify(want)}`);
  }
  if (await page.locator('canvas.window[data-window="3"]').isVisible()) {
    throw new Error('the overhead console is open before its toggle');
  }
}, 'aircraft');

test('a placeholder names its gauge on hover', async (page) => {
  const { box, size } = await windowBox(page, 1);
  await page.mouse.move(box.x + 10.5 * box.width / size[0], box.y + 10.5 * box.height / size[1]);
  await waitFor('the placeholder\'s tooltip', async () => (await page.locator('#tooltip').isVisible()) &&
    (await page.locator('#tooltip').textContent()).startsWith('AcmeAvionics!Audio_Panel: a placeholder'));
}, 'aircraft');

test('opening a second window and clicking BATT in it', async (page) => {
  await page.locator('#windows button', { hasText: 'Overhead' }).click();
  const { overlay, box, size } = await windowBox(page, 3);
  if (!(await overlay.isVisible())) {
    throw new Error('the overhead console did not open');
  }
  // BATT on the console: window pixel (34, 76), on the switch panel drawn at 175 x 80.
  const batt = () => overlay.evaluate((c) => Array.from(c.getContext('2d').getImageData(28, 68, 14, 16).data).join(','));
  await waitFor('the console drawn', async () => !(await batt()).startsWith('0,0,0,0'));
  const before = await batt();
  await page.mouse.click(box.x + 34.5 * box.width / size[0], box.y + 76.5 * box.height / size[1]);
  await waitFor('the event 0x102C1 in the log', () => page.locator('#events li[data-id="0x102C1"]').count());
  await waitFor('the battery on', async () => variable(await hostState(page), 'readouts', 364) === 1);
  await waitFor('the BATT picture in the console to change', async () => (await batt()) !== before);
  await page.mouse.move(1, 1);
  await page.waitForTimeout(300);
  await page.screenshot({ path: join(setting('VELKO_OUT_DIR'), 'serve-aircraft.png') });
}, 'aircraft');

// ---------------------------------------------------------------------------
// The panel file, followed and laid out (serve --edit)
// ---------------------------------------------------------------------------

// A panel file as aircraft makers write them: CRLF line ends, letters of
// the code page (Windows-1252: é, «, ü), `//` comments, sections the reader
// passes over, a gauge line without width and height. Its background is
// 400 x 300 pixels.
const LAYOUT_PANEL = [
  '// Caf\xe9 trainer: the \xab d\xe9mo \xbb layout',
  '[Window Titles]',
  'Window00=Tableau de bord \xe9l\xe8ve',
  '',
  '[Window00]',
  'file=layout.bmp',
  'size_mm=400,300',
  '// flight instruments',
  'gauge00=Velkogauges1!Velkoairspeed,  20, 20, 150, 150 // the airspeed',
  'gauge01=Velkogauges1!Velkoaltimeter, 200, 20, 150, 150',
  'gauge02=Velkogauges2!Velkowiskey, 60, 200',
  '',
  '[Vcockpit01]',
  'file=$cockpit',
  'gauge00=Somebody!Else, 0, 0, 10, 10',
  '',
  '[Unknown Section]',
  'key=value \xfc',
  '',
].join('\r\n');

// A 24-bit bitmap of one colour.
function bitmap(width, height) {
  const row = Math.ceil(width * 3 / 4) * 4;
  const out = Buffer.alloc(54 + row * height, 0x70);
  out.write('BM', 0, 'latin1');
  out.writeUInt32LE(out.length, 2);
  out.writeUInt32LE(54, 10);
  out.writeUInt32LE(40, 14);
  out.writeInt32LE(width, 18);
  out.writeInt32LE(height, 22);
  out.writeUInt16LE(1, 26);
  out.writeUInt16LE(24, 28);
  out.fill(0, 30, 54);
  return out;
}

// The panel file in a folder of its own, in the code page or as UTF-16 (LE,
// with its byte order mark); its path.
function layoutFixture(root, name, utf16 = false) {
  const folder = join(root, name);
  mkdirSync(folder, { recursive: true });
  writeFileSync(join(folder, 'layout.bmp'), bitmap(400, 300));
  const bytes = utf16 ? Buffer.concat([Buffer.from([0xff, 0xfe]), Buffer.from(LAYOUT_PANEL, 'utf16le')])
    : Buffer.from(LAYOUT_PANEL, 'latin1');
  writeFileSync(join(folder, 'panel.cfg'), bytes);
  return join(folder, 'panel.cfg');
}

// The file's text as its lines (CRLF), read in its own encoding.
function fileLines(path, utf16 = false) {
  const bytes = readFileSync(path);
  if (utf16) {
    if (bytes[0] !== 0xff || bytes[1] !== 0xfe) { throw new Error('the file lost its byte order mark'); }
    return bytes.subarray(2).toString('utf16le').split('\r\n');
  }
  return bytes.toString('latin1').split('\r\n');
}

// Every line of the file as LAYOUT_PANEL has it, but those `changed`
// names (line index -> the new line).
function expectLines(path, changed, utf16 = false) {
  const want = LAYOUT_PANEL.split('\r\n').map((line, i) => changed[i] ?? line);
  const got = fileLines(path, utf16);
  if (JSON.stringify(got) !== JSON.stringify(want)) {
    const diff = want.map((line, i) => (line === got[i] ? null : `${i}: ${JSON.stringify(got[i])} for ${JSON.stringify(line)}`))
      .filter((x) => x);
    throw new Error(`the file is not as expected: ${diff.join('; ') || `${got.length} lines`}`);
  }
}

const AIRSPEED_LINE = 8; // indexes in LAYOUT_PANEL
const ALTIMETER_LINE = 9;
const COMPASS_LINE = 10;

function outline(page, number) { return page.locator(`.outlines .box[data-window="0"][data-number="${number}"]`); }

// Page pixels a pixel of the file's lines (the fixture's scale is 1).
async function pagePixel(page) { return page.locator('#panel').evaluate((c) => c.clientWidth / c.width); }

// Drags a gauge's outline (or its corner) by file pixels.
async function dragBy(page, number, dx, dy, { corner = false, shift = false } = {}) {
  const target = corner ? outline(page, number).locator('.corner') : outline(page, number);
  const box = await waitFor('the outline to drag', async () => target.boundingBox());
  const s = await pagePixel(page);
  const x = box.x + box.width / 2;
  const y = box.y + box.height / 2;
  await page.mouse.move(x, y);
  await page.mouse.down();
  if (shift) { await page.keyboard.down('Shift'); }
  await page.mouse.move(x + dx * s, y + dy * s, { steps: 8 });
  await page.mouse.up();
  if (shift) { await page.keyboard.up('Shift'); }
}

// The page's outlines are of the layout the server has now.
async function layoutReady(page) {
  await waitFor('the outlines of the layout', async () => {
    const shown = await page.evaluate(() => document.body.dataset.layout);
    return shown === String((await hostState(page)).layout) &&
      (await page.locator('.outlines:not([hidden]) .box').count()) === 3;
  });
}

async function saveAndWait(page) {
  await page.locator('#save').click();
  await waitFor('the save', async () => (await page.locator('#save-status').textContent()).includes('Saved'));
  await waitFor('the saved layout taken', async () => (await page.locator('#unsaved').textContent()) === '');
}

test('without --edit the page has no layout controls, names its file and /save is refused', async (page) => {
  await waitFor('the file named', async () => (await page.locator('#file-name').textContent()).endsWith('panel.cfg'));
  if (await page.locator('#layout-bar').isVisible() || (await page.locator('.outlines').count()) !== 0) {
    throw new Error('layout controls without --edit');
  }
  const status = await page.evaluate(async () => (await fetch('/save', {
    method: 'POST', headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ layout: 1, moves: [{ window: 0, number: 1, x: 0, y: 0 }] }),
  })).status);
  if (status !== 403) { throw new Error(`/save answered ${status}`); }
});

test('the layout mode outlines every gauge with its name, the cursor in the file\'s pixels, the warnings listed', async (page) => {
  await layoutReady(page);
  const labels = await page.locator('.outlines .box .label').allTextContents();
  if (JSON.stringify(labels) !== JSON.stringify(['gauge00 Velkoairspeed', 'gauge01 Velkoaltimeter', 'gauge02 Velkowiskey'])) {
    throw new Error(`labels: ${labels}`);
  }
  const box = await page.locator('#panel').boundingBox();
  const s = await pagePixel(page);
  // The browser gives the mouse whole page pixels.
  const at = { x: Math.round(box.x + 380.5 * s), y: Math.round(box.y + 290.5 * s) };
  const want = `x ${Math.floor((at.x - box.x) / s)}, y ${Math.floor((at.y - box.y) / s)}`;
  await page.mouse.move(at.x, at.y);
  await waitFor(`the cursor at ${want}`, async () => (await page.locator('#cursor').textContent()).includes(want));
  const toggle = page.locator('#warnings-toggle');
  await waitFor('the warnings count', async () => /^\d+ warnings?$/.test(await toggle.textContent()));
  await toggle.click();
  await waitFor('the warnings listed', async () => (await page.locator('#warnings').textContent()).includes('Unknown Section'));
  await toggle.click();
}, 'layout');

test('a gauge dragged, resized with its aspect, nudged and undone: the save changes only those lines', async (page) => {
  await layoutReady(page);
  await dragBy(page, 2, 30, 15); // the line without width and height
  await dragBy(page, 0, 30, 10, { corner: true, shift: true }); // 150 x 150 to 180 x 180
  await outline(page, 1).click();
  await page.keyboard.press('Shift+ArrowRight');
  await page.keyboard.press('ArrowDown');
  await page.keyboard.press('Control+z'); // the one pixel down undone
  await waitFor('three gauges moved', async () => (await page.locator('#unsaved').textContent()) === '3 gauges moved');
  await page.locator('#undo').click(); // and the ten to the right
  await waitFor('two gauges moved', async () => (await page.locator('#unsaved').textContent()) === '2 gauges moved');
  await saveAndWait(page);
  expectLines(process.env.VELKO_LAYOUT_CFG, {
    [COMPASS_LINE]: 'gauge02=Velkogauges2!Velkowiskey, 90, 215',
    [AIRSPEED_LINE]: 'gauge00=Velkogauges1!Velkoairspeed,  20, 20, 180, 180 // the airspeed',
  });
  const g = (await page.evaluate(async () => (await fetch('/layout')).json())).windows[0].gauges[2];
  if (g.file.x !== 90 || g.file.y !== 215) { throw new Error(`the layout after the save: ${JSON.stringify(g)}`); }
  await page.mouse.move(1, 1);
  await page.screenshot({ path: join(setting('VELKO_OUT_DIR'), 'serve-layout.png') });
}, 'layout');

test('a save is refused when the file changed on disk; the reload takes the file as it is', async (page) => {
  await layoutReady(page);
  const path = process.env.VELKO_LAYOUT_CFG;
  await outline(page, 1).click();
  await page.keyboard.press('ArrowLeft');
  const edited = Buffer.concat([readFileSync(path), Buffer.from('// edited elsewhere\r\n', 'latin1')]);
  writeFileSync(path, edited);
  await page.locator('#save').click();
  await waitFor('the refusal', async () => (await page.locator('#save-status').textContent()).includes('changed on disk'));
  await waitFor('the reload offered', async () => page.locator('#reload-layout').isVisible());
  if (Buffer.compare(readFileSync(path), edited) !== 0) { throw new Error('the refused save wrote the file'); }
  await page.locator('#reload-layout').click();
  await waitFor('the moves dropped', async () => (await page.locator('#unsaved').textContent()) === '' &&
    (await page.locator('#reload-layout').isHidden()));
}, 'layout');

test('an edit made elsewhere shows in the page; one that does not read keeps the layout and says why', async (page) => {
  await layoutReady(page);
  const path = process.env.VELKO_LAYOUT_CFG;
  // The outlines are built anew whenever the layout changes; wait for this one.
  let before = null;
  await waitFor('the altimeter outlined', async () => (before = await outline(page, 1).boundingBox()) !== null);
  const text = readFileSync(path, 'latin1');
  writeFileSync(path, Buffer.from(text.replace('Velkoaltimeter, 200, 20,', 'Velkoaltimeter, 240, 20,'), 'latin1'));
  const s = await pagePixel(page);
  await waitFor('the altimeter 40 pixels to the right', async () => {
    const now = await outline(page, 1).boundingBox();
    return now !== null && Math.abs(now.x - (before.x + 40 * s)) < 1;
  });
  // A bitmap that does not read (a missing one is drawn as a placeholder).
  writeFileSync(join(dirname(path), 'broken.bmp'), 'not a bitmap');
  writeFileSync(path, Buffer.from(text.replace('file=layout.bmp', 'file=broken.bmp'), 'latin1'));
  await waitFor('the error shown', async () => (await page.locator('#file-error').isVisible()) &&
    (await page.locator('#file-error').textContent()).includes('broken.bmp'));
  if ((await page.locator('.outlines .box').count()) !== 3) { throw new Error('the last layout is gone'); }
  writeFileSync(path, Buffer.from(text, 'latin1'));
  await waitFor('the error gone', async () => page.locator('#file-error').isHidden());
}, 'layout');

test('a server started anew is noticed by the open page', async (page, server) => {
  await layoutReady(page);
  await page.evaluate(() => { window.builtBefore = true; });
  const port = Number(new URL(server.url).port);
  server.child.kill();
  await new Promise((resolve) => server.child.once('exit', resolve));
  const again = await startServer(setting('PANELHOST'), process.env.VELKO_LAYOUT_CFG,
    ['--edit', '--gauges', setting('VELKO_GAUGES')], true, port);
  server.child = again.child;
  await waitFor('the page loaded again', async () => page.evaluate(() => window.builtBefore === undefined), 10000);
  await layoutReady(page);
}, 'layout');

test('a UTF-16 panel file is saved as UTF-16', async (page) => {
  await layoutReady(page);
  await dragBy(page, 1, -20, 40);
  await saveAndWait(page);
  expectLines(process.env.VELKO_LAYOUT_UTF16_CFG, { [ALTIMETER_LINE]: 'gauge01=Velkogauges1!Velkoaltimeter, 180, 60, 150, 150' }, true);
}, 'utf16');

// ---------------------------------------------------------------------------
// A live source: the simulator's property server as the test plays it
// ---------------------------------------------------------------------------

// Answers each `get PATH` line with the value it holds (an empty line for a
// path it has none of), stores each `set PATH VALUE`, and while `silent`
// answers nothing, as a simulator that hangs.
function startPropertyServer() {
  const server = {
    values: new Map([
      ['/sim/freeze/master', 'false'],
      ['/instrumentation/airspeed-indicator/indicated-speed-kt', '100'],
      ['/engines/engine/rpm', '2300'],
      ['/controls/switches/master-bat', 'true'],
      ['/consumables/fuel/tank[0]/capacity-gal_us', '20'],
      ['/consumables/fuel/tank[1]/capacity-gal_us', '20'],
    ]),
    sets: [],
    silent: false,
    sockets: new Set(),
  };
  server.net = createServer((socket) => {
    server.sockets.add(socket);
    socket.on('close', () => server.sockets.delete(socket));
    socket.on('error', () => {});
    let buffered = '';
    socket.on('data', (chunk) => {
      buffered += chunk;
      let end;
      while ((end = buffered.indexOf('\n')) >= 0) {
        const line = buffered.slice(0, end).replace(/\r$/, '');
        buffered = buffered.slice(end + 1);
        const [word, path, value] = line.split(' ');
        if (word === 'set') {
          server.values.set(path, value);
          server.sets.push({ path, value });
        } else if (word === 'get' && !server.silent) {
          socket.write(`${server.values.get(path) ?? ''}\r\n`);
        }
      }
    });
  });
  return new Promise((resolve) => server.net.listen(0, '127.0.0.1', () => {
    server.port = server.net.address().port;
    resolve(server);
  }));
}

function liveBanner(page) {
  return page.evaluate(() => {
    const bar = document.getElementById('live');
    return { hidden: bar.hidden, signal: bar.dataset.signal, text: bar.textContent.replace(/\s+/g, ' ').trim() };
  });
}

test('the banner says live and names the source; the driven controls are read only', async (page) => {
  await waitFor('the banner to say live', async () => (await liveBanner(page)).signal === 'live');
  const banner = await liveBanner(page);
  if (banner.hidden || !banner.text.startsWith('Live') || !banner.text.includes('127.0.0.1')) {
    throw new Error(`the banner: ${JSON.stringify(banner)}`);
  }
  const airspeed = page.locator('.variable[data-name="airspeed"]');
  await waitFor('the airspeed shown as driven, 100 kt in mph', async () =>
    (await airspeed.getAttribute('class')).includes('driven') &&
    (await airspeed.locator('input[type=number]').isDisabled()) &&
    Math.abs(Number(await airspeed.locator('input[type=number]').inputValue()) - 115.08) < 0.05);
  const oil = page.locator('.variable[data-name="center_tank"]'); // the c172p has none
  if ((await oil.getAttribute('class')).includes('driven') || await oil.locator('input[type=number]').isDisabled()) {
    throw new Error('a variable the source does not drive is shown as driven');
  }
  await waitFor('the battery marked as driven', async () =>
    (await page.locator('#readouts tr[data-name="battery"]').getAttribute('class')).includes('driven'));
  const refused = await page.evaluate(async () => {
    const answer = await fetch('/set', { method: 'POST', headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ name: 'airspeed', value: 80 }) });
    return { status: answer.status, error: (await answer.json()).error };
  });
  if (refused.status !== 409 || !refused.error.includes('airspeed comes from')) {
    throw new Error(`/set of the driven airspeed: ${JSON.stringify(refused)}`);
  }
}, 'live');

test('a click on BATT is asked of the simulator and the panel shows its answer', async (page, server) => {
  const source = server.source;
  await waitFor('the battery on', async () => variable(await hostState(page), 'readouts', 364) === 1);
  const at = await pagePoint(page, BATT);
  await page.mouse.click(at.x, at.y);
  await waitFor('the simulator asked for the battery off', () =>
    source.sets.some((s) => s.path === '/controls/switches/master-bat' && ['0', 'false'].includes(s.value)));
  await waitFor('the battery off on the panel', async () => variable(await hostState(page), 'readouts', 364) === 0);
  await waitFor('the readout off', async () =>
    (await page.locator('#readouts tr[data-name="battery"] td').nth(1).textContent()) === 'off');
}, 'live');

test('paused is shown as paused; silence as no signal within a second and a click refused; then live again', async (page, server) => {
  const source = server.source;
  source.values.set('/sim/freeze/master', 'true');
  await waitFor('the banner to say paused', async () => (await liveBanner(page)).text.startsWith('Paused'));
  source.values.set('/sim/freeze/master', 'false');
  await waitFor('the banner to say live', async () => (await liveBanner(page)).signal === 'live');

  source.silent = true;
  const silent = Date.now();
  await waitFor('the banner to say no signal', async () => (await liveBanner(page)).text.startsWith('No signal'), 3000);
  const after = Date.now() - silent;
  if (after > 1800) { // a second without an answer, and the page's next poll
    throw new Error(`no signal shown only after ${after} ms`);
  }
  const state = await hostState(page);
  const given = state.live.values.filter((v) => v.data).map((v) => v.name);
  if (given.length !== 0) {
    throw new Error(`values still shown as given without a signal: ${given.join(', ')}`);
  }
  await waitFor('the airspeed control says no data', async () =>
    (await page.locator('.variable[data-name="airspeed"] .host').textContent()) === 'no data');
  const sets = source.sets.length;
  const at = await pagePoint(page, BATT);
  await page.mouse.click(at.x, at.y);
  await waitFor('the refusal on the banner', async () => (await liveBanner(page)).text.includes('no signal'));
  if (source.sets.length !== sets) {
    throw new Error('a click without a signal reached the simulator');
  }

  source.silent = false;
  await waitFor('the source back by itself, live', async () => (await liveBanner(page)).signal === 'live', 10000);
  await waitFor('the airspeed given again', async () =>
    (await hostState(page)).live.values.find((v) => v.name === 'airspeed').data);
}, 'live');

// Lines of values over UDP, as a simulator's generic output sends them: a
// header line naming the columns once, when it first sends, then a line of
// `values` every 1/20 s while `sending`.
async function startLineSender() {
  const sender = { socket: createSocket('udp4'), values: { ias_kt: 100, rpm: 2300 }, sending: false };
  // A free port: bound once to find one, then left for the preview.
  const probe = createSocket('udp4');
  sender.port = await new Promise((resolve) => probe.bind(0, '127.0.0.1', () => resolve(probe.address().port)));
  await new Promise((resolve) => probe.close(resolve));
  const send = (line) => sender.socket.send(`${line}\n`, sender.port, '127.0.0.1');
  let header = true;
  sender.timer = setInterval(() => {
    if (!sender.sending) { return; }
    if (header) { send(Object.keys(sender.values).join(',')); header = false; }
    send(Object.values(sender.values).join(','));
  }, 50);
  return sender;
}

test('lines over UDP: the banner, the driven controls with their values, no signal after silence', async (page, server) => {
  const sender = server.source;
  await waitFor('the banner to say waiting', async () => (await liveBanner(page)).signal === 'waiting');
  sender.sending = true;
  await waitFor('the banner to say live', async () => (await liveBanner(page)).signal === 'live');
  const banner = await liveBanner(page);
  if (!banner.text.includes(`127.0.0.1:${sender.port}`)) {
    throw new Error(`the banner does not name the port: ${banner.text}`);
  }
  const rpm = page.locator('.variable[data-name="engine_rpm"]');
  await waitFor('the rpm shown as driven, 2300', async () => (await rpm.locator('input[type=number]').isDisabled()) &&
    Number(await rpm.locator('input[type=number]').inputValue()) === 2300);
  sender.values.rpm = 2450;
  await waitFor('the rpm 2450', async () => Number(await rpm.locator('input[type=number]').inputValue()) === 2450);
  const fuel = page.locator('.variable[data-name="fuel_pressure"]'); // no column gives it
  if (await fuel.locator('input[type=number]').isDisabled()) {
    throw new Error('fuel pressure, which no column gives, is shown as driven');
  }

  sender.sending = false;
  const silent = Date.now();
  await waitFor('the banner to say no signal', async () => (await liveBanner(page)).text.startsWith('No signal'), 3000);
  const after = Date.now() - silent;
  if (after > 1800) {
    throw new Error(`no signal shown only after ${after} ms`);
  }
  await waitFor('the rpm control says no data', async () => (await rpm.locator('.host').textContent()) === 'no data');
  sender.sending = true;
  await waitFor('live again with the next line', async () => (await liveBanner(page)).signal === 'live');
}, 'udp');

// Runs the tests of a group against a server of its own.
async function runGroup(browser, server, group, counts) {
  const page = await browser.newPage();
  const problems = [];
  page.on('pageerror', (error) => problems.push(error.message));
  await page.goto(server.url);
  for (const t of tests.filter((x) => x.group === group)) {
    try {
      await t.run(page, server);
      if (problems.length) {
        throw new Error(`the page reported: ${problems.splice(0).join('; ')}`);
      }
      counts.passed += 1;
      console.log(`ok   ${t.name}`);
    } catch (error) {
      counts.failed += 1;
      console.log(`FAIL ${t.name}: ${error.message}`);
    }
  }
  await page.close();
}

async function main() {
  const panelhost = setting('PANELHOST');
  mkdirSync(setting('VELKO_OUT_DIR'), { recursive: true });
  const fixtures = mkdtempSync(join(tmpdir(), 'velko-layout-'));
  process.env.VELKO_LAYOUT_CFG = layoutFixture(fixtures, 'code-page');
  process.env.VELKO_LAYOUT_UTF16_CFG = layoutFixture(fixtures, 'utf16', true);
  const editing = ['--edit', '--gauges', setting('VELKO_GAUGES')];
  const properties = await startPropertyServer();
  const lines = await startLineSender();
  const servers = {
    panel: await startServer(panelhost, setting('VELKO_PANEL')),
    replay: await startServer(panelhost, setting('VELKO_PANEL'), ['--replay', setting('VELKO_LOG')]),
    aircraft: await startServer(panelhost, setting('VELKO_AIRCRAFT'), ['--gauges', setting('VELKO_GAUGES')], true),
    layout: await startServer(panelhost, process.env.VELKO_LAYOUT_CFG, editing, true),
    utf16: await startServer(panelhost, process.env.VELKO_LAYOUT_UTF16_CFG, editing, true),
    live: await startServer(panelhost, setting('VELKO_PANEL'), ['--live', `flightgear:127.0.0.1:${properties.port}`], true),
  };
  servers.live.source = properties;
  servers.udp = await startServer(panelhost, setting('VELKO_PANEL'), ['--live', `udp:${lines.port}`], true);
  servers.udp.source = lines;
  const profile = mkdtempSync(join(tmpdir(), 'velko-chromium-'));
  const asRoot = typeof process.getuid === 'function' && process.getuid() === 0;
  const counts = { passed: 0, failed: 0 };
  let context;
  try {
    context = await chromium.launchPersistentContext(profile, {
      executablePath: findChromium(),
      headless: true,
      chromiumSandbox: !asRoot, // Chromium refuses to run as root with its sandbox
      args: ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
        '--disable-component-update', '--disable-sync'],
      viewport: { width: 1600, height: 1000 },
    });
    for (const [group, server] of Object.entries(servers)) {
      await runGroup(context, server, group, counts);
    }
  } catch (error) {
    counts.failed += 1;
    console.log(`FAIL starting the browser: ${error.message}`);
  } finally {
    if (context) {
      await context.close();
    }
    for (const server of Object.values(servers)) {
      server.child.kill();
    }
    for (const socket of properties.sockets) {
      socket.destroy();
    }
    properties.net.close();
    clearInterval(lines.timer);
    lines.socket.close();
    rmSync(profile, { recursive: true, force: true });
    rmSync(fixtures, { recursive: true, force: true });
  }
  const { passed, failed } = counts;
  console.log(`${passed} passed, ${failed} failed`);
  process.exit(failed === 0 ? 0 : 1);
}

main().catch((error) => {
  console.log(`FAIL ${error.message}`);
  console.log('0 passed, 1 failed');
  process.exit(1);
});
