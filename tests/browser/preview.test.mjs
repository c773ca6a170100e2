// Browser tests of the live preview: starts `panelhost serve` on a free port
// with the aircraft's panel file, drives the system's Chromium through
// playwright-core and checks what the page shows. Prints one line a test and a closing "N passed, N failed";
// exits non-zero when a test fails.
//
// Settings (environment):
//   PANELHOST      the panelhost program (required)
//   VELKO_PANEL    the panel file (required: panel/panel.cfg)
//   CHROMIUM       the browser (default: chromium on PATH)
//   VELKO_OUT_DIR  where the screenshot goes (required)
//   VELKO_DOCS_IMAGE  a copy of the screenshot for the README (optional)
import { spawn, execFileSync } from 'node:child_process';
import { copyFileSync, mkdirSync, mkdtempSync, rmSync } from 'node:fs';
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

function startServer(panelhost, panel) {
  return new Promise((resolve, reject) => {
    const child = spawn(panelhost, ['serve', '--port', '0', '--panel', panel], { stdio: ['ignore', 'pipe', 'inherit'] });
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

function variable(state, list, token) {
  return state[list].find((v) => v.token === token).value;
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
function test(name, run) {
  tests.push({ name, run });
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

async function main() {
  const panelhost = setting('PANELHOST');
  mkdirSync(setting('VELKO_OUT_DIR'), { recursive: true });
  const server = await startServer(panelhost, setting('VELKO_PANEL'));
  const profile = mkdtempSync(join(tmpdir(), 'velko-chromium-'));
  const asRoot = typeof process.getuid === 'function' && process.getuid() === 0;
  let passed = 0;
  let failed = 0;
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
    const page = context.pages()[0] || await context.newPage();
    const problems = [];
    page.on('pageerror', (error) => problems.push(error.message));
    await page.goto(server.url);
    for (const t of tests) {
      try {
        await t.run(page);
        if (problems.length) {
          throw new Error(`the page reported: ${problems.splice(0).join('; ')}`);
        }
        passed += 1;
        console.log(`ok   ${t.name}`);
      } catch (error) {
        failed += 1;
        console.log(`FAIL ${t.name}: ${error.message}`);
      }
    }
  } catch (error) {
    failed += 1;
    console.log(`FAIL starting the browser: ${error.message}`);
  } finally {
    if (context) {
      await context.close();
    }
    server.child.kill();
    rmSync(profile, { recursive: true, force: true });
  }
  console.log(`${passed} passed, ${failed} failed`);
  process.exit(failed === 0 ? 0 : 1);
}

main().catch((error) => {
  console.log(`FAIL ${error.message}`);
  console.log('0 passed, 1 failed');
  process.exit(1);
});
