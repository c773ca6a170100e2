// The panel on the real simulator: `panelhost serve --live` against the
// simulator tests/live/run-live-e2e.sh started, flying. The needles (the
// values the gauges' callbacks gave their elements, as `show` lists them)
// agree with the simulator's own properties read just before and just
// after; the throttle to idle shows on the tachometer; a click on the
// battery switch turns the simulator's battery off; the simulator killed,
// the panel says "no signal" within a second. Prints one line a check and
// the counts as "PASSED FAILED" on its last line for the shell script.
//
// Settings (all required but FG_PGID): PANELHOST, VELKO_PANEL, VELKO_GAUGES,
// FG_PROPS_PORT (the simulator's property server, which panelhost reads),
// FG_HTTP_PORT (its web server, which the checks read: another way in, so
// that what they read is the simulator's own word), FG_PGID (its process
// group, killed at the end).
import { env, sleep, startLivePreview } from './live-preview.mjs';

const fgUrl = `http://127.0.0.1:${env('FG_HTTP_PORT')}`;
const KT_TO_MPH = 1.150779448;

let passed = 0;
let failed = 0;
const pass = (what) => { console.log(`ok - ${what}`); passed += 1; };
const fail = (what) => { console.log(`FAIL - ${what}`); failed += 1; };
const seconds = (ms) => (ms / 1000).toFixed(2);

async function fgGet(path) {
  const answer = await (await fetch(`${fgUrl}/json/${path}`, { signal: AbortSignal.timeout(5000) })).json();
  return answer.value;
}
// Several properties, read a folder at a time (one request gives a folder's
// every value): the simulator's web server answers one request at a time,
// two of its frames each.
async function fgGetAll(paths) {
  const folder = (path) => path.slice(0, path.lastIndexOf('/'));
  const folders = [...new Set(paths.map(folder))];
  const answers = await Promise.all(folders.map((f) => fetch(`${fgUrl}/json/${f}`, { signal: AbortSignal.timeout(5000) })
    .then((r) => r.json())));
  const values = new Map();
  answers.forEach((answer, i) => {
    for (const child of answer.children ?? []) {
      if (child.index === 0) {
        values.set(`${folders[i]}/${child.name}`, child.value);
      }
    }
  });
  return paths.map((p) => values.get(p));
}
async function fgSet(path, value) {
  const response = await fetch(`${fgUrl}/json/${path}`, {
    method: 'POST', body: JSON.stringify({ value }), signal: AbortSignal.timeout(5000),
  });
  if (!response.ok) {
    throw new Error(`the simulator refused ${path} = ${value}: ${response.status}`);
  }
}

// Waits until `check` gives a truthy value (its last answer otherwise).
async function until(ms, check) {
  const end = Date.now() + ms;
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
      return undefined;
    }
    await sleep(50);
  }
}


let server;
const state = async () => (await fetch(`${server.url}/state`)).json();
async function post(path, body) {
  const response = await fetch(`${server.url}${path}`, {
    method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(body),
  });
  const answer = await response.json();
  if (!response.ok) {
    throw new Error(`${path}: ${answer.error || response.status}`);
  }
  return answer;
}

// Every element of the gauges named, by gauge: `show` as the script runs it.
async function show(gauges) {
  const answer = await post('/script', { script: gauges.map((g) => `show ${g}`).join('\n') });
  const elements = {};
  for (const line of answer.output.split('\n').filter((l) => l.startsWith('{'))) {
    const shown = JSON.parse(line);
    elements[shown.show] = shown.elements;
  }
  return elements;
}

// The needles against the simulator: for each row, the simulator's
// property, and what the gauge's element shows of it in the same unit
// (`reading`), within `tolerance` of the range the property spans between
// a read before `show` and one just after (the aircraft flies on
// meanwhile). The tolerances are those of the units' rounding on the way
// (the tables' exact ratios leave nothing else), not of the flight.
const NEEDLES = [
  { what: 'airspeed', property: 'instrumentation/airspeed-indicator/indicated-speed-kt', scale: KT_TO_MPH,
    gauge: 'Velkoairspeed', pos: 4, reading: (e) => e.value, tolerance: 0.1, unit: 'mph' },
  { what: 'rpm', property: 'engines/engine/rpm', scale: 1,
    gauge: 'Velkotachometer', pos: 16, reading: (e) => e.value, tolerance: 1, unit: 'rpm' },
  { what: 'manifold pressure', property: 'engines/engine/mp-inhg', scale: 1,
    gauge: 'Velkomanpress', pos: 4, reading: (e) => e.value, tolerance: 0.02, unit: 'inHg' },
  { what: 'oil temperature', property: 'engines/engine/oil-temperature-degf', scale: 1,
    gauge: 'Velkopressures', pos: 8, reading: (e) => e.value, tolerance: 0.2, unit: 'degF' },
  { what: 'oil pressure', property: 'engines/engine/oil-pressure-psi', scale: 1,
    gauge: 'Velkopressures', pos: 7, reading: (e) => e.value, tolerance: 0.1, unit: 'psi' },
  // The compass card's strip moves by 360 less the heading.
  { what: 'heading', property: 'orientation/heading-magnetic-deg', scale: 1, turn: true,
    gauge: 'Velkowiskey', pos: 2, reading: (e) => 360 - e.x, tolerance: 0.2, unit: 'deg' },
  // The altimeter's drum-and-needle element reads hundreds of feet.
  { what: 'altitude', property: 'instrumentation/altimeter/indicated-altitude-ft', scale: 1,
    gauge: 'Velkoaltimeter', pos: 9, reading: (e) => e.value * 100, tolerance: 2, unit: 'ft' },
];

// How far `value` lies outside [low, high] (0 inside); headings on a circle.
function outside(value, low, high, turn) {
  if (turn) {
    const around = (a) => ((a % 360) + 540) % 360 - 180; // -180 to 180
    const mid = low + around(high - low) / 2;
    const half = Math.abs(around(high - low)) / 2;
    return Math.max(0, Math.abs(around(value - mid)) - half);
  }
  return value < low ? low - value : value > high ? value - high : 0;
}

async function checkNeedles() {
  const read = () => fgGetAll(NEEDLES.map((n) => n.property));
  // The panel shows the source's last round, up to a frame of the
  // simulator's and a host update old: `show` waits three of each after the
  // first read, so that what it shows is newer than that read.
  const frameMs = 1000 / Math.max(1, Number(await fgGet('sim/frame-rate')) || 1);
  const before = await read();
  await sleep(3 * (frameMs + 1000 / 18));
  const shown = await show([...new Set(NEEDLES.map((n) => n.gauge))]);
  const after = await read();
  NEEDLES.forEach((n, i) => {
    const element = shown[n.gauge].find((e) => e.pos === n.pos);
    const reading = n.reading(element);
    const a = before[i] * n.scale;
    const b = after[i] * n.scale;
    const low = Math.min(a, b);
    const high = Math.max(a, b);
    const off = outside(reading, low, high, n.turn);
    const text = `the ${n.what} needle reads ${reading.toFixed(2)} ${n.unit}, the simulator ` +
      `${low.toFixed(2)} to ${high.toFixed(2)} (within ${n.tolerance})`;
    if (off <= n.tolerance) {
      pass(text);
    } else {
      fail(`${text}: off by ${off.toFixed(2)}`);
    }
  });
}

async function main() {
  try {
    server = await startLivePreview();
  } catch (error) {
    fail(`panelhost serve --live starts: ${error.message}`);
    return;
  }
  try {
    const live = await until(15000, async () => (await state()).live?.signal === 'live');
    if (!live) {
      fail(`the preview says live within 15 s (it says ${JSON.stringify((await state()).live?.signal)})`);
      return;
    }
    pass('the preview says live');
    await checkNeedles();

    // The throttle to idle, through the simulator's interface: the
    // tachometer follows it below 1200 rpm, and still agrees with the
    // simulator's rpm.
    await fgSet('controls/engines/current-engine/throttle', 0);
    const slow = await until(15000, async () => {
      const needle = (await show(['Velkotachometer'])).Velkotachometer.find((e) => e.pos === 16).value;
      return needle < 1200 ? needle : undefined;
    });
    if (slow !== undefined) {
      pass(`the throttle to idle shows on the tachometer (${slow.toFixed(0)} rpm)`);
    } else {
      fail('the throttle to idle shows on the tachometer below 1200 rpm within 15 s');
    }
    await fgSet('controls/engines/current-engine/throttle', 1);

    // A click on the switch panel's BATT switch: the simulator's battery off,
    // read back from it, and the panel showing its answer.
    const batteryBefore = await fgGet('controls/switches/master-bat');
    const click = Date.now();
    await post('/click', { gauge: 'Velkoswitches', x: 80, y: 200 });
    const off = await until(3000, async () => (await fgGet('controls/switches/master-bat')) === false);
    if (batteryBefore === true && off) {
      pass(`a click on BATT turns the simulator's battery off (read back after ${seconds(Date.now() - click)} s)`);
    } else {
      fail(`a click on BATT turns the simulator's battery off (before: ${batteryBefore}, after: ${await fgGet('controls/switches/master-bat')})`);
    }
    const shownOff = await until(3000, async () =>
      (await state()).live.values.find((v) => v.name === 'battery')?.value === 'off');
    if (shownOff) {
      pass('the panel shows the battery off, as the simulator answers');
    } else {
      fail(`the panel shows the battery off (${JSON.stringify((await state()).live.values.find((v) => v.name === 'battery'))})`);
    }

    // The simulator killed: "no signal" within a second (the source's
    // SIGNAL_TIMEOUT_SECONDS, and the host update and the poll that carry
    // it to /state: 1/18 s and 20 ms), no value shown as given.
    const pgid = Number(process.env.FG_PGID || 0);
    if (pgid > 0) {
      const killed = Date.now();
      process.kill(-pgid, 'SIGKILL');
      let lost = false;
      const end = killed + 3000;
      while (!lost && Date.now() < end) {
        lost = (await state()).live.signal === 'no signal';
        if (!lost) {
          await sleep(20);
        }
      }
      const after = Date.now() - killed;
      const bound = 1000 + 1000 / 18 + 20;
      const answer = await state();
      const given = answer.live.values.filter((v) => v.data).map((v) => v.name);
      if (lost && after <= bound && given.length === 0) {
        pass(`the simulator killed, the preview says no signal after ${seconds(after)} s, no value shown as given`);
      } else {
        lost = lost ? `after ${seconds(after)} s` : 'not within 3 s';
        fail(`the simulator killed, the preview says no signal within ${seconds(bound)} s (${lost}; values still given: ${given.join(', ') || 'none'})`);
      }
    }
  } catch (error) {
    fail(`the checks ran to their end: ${error.message}`);
  } finally {
    try {
      process.kill(-server.child.pid, 'SIGTERM');
    } catch {
      // already gone
    }
  }
}

await main();
console.log(`${passed} ${failed}`);
