// The live panel's latency: from a property's change in the simulator to
// the preview's /state and to a picture (/frame.png), over many changes.
// Run by tools/live-latency.sh, which starts the simulator and says how.
//
// Each change flips a switch property through the simulator's own interface
// (a POST, as its web pages send); its time is known to within that request:
// the simulator takes the value somewhere between the request's start and
// its answer (which it sends at its next frame or two, ~64 ms under Xvfb).
// So each latency is given two ways: from the request's start (an upper
// bound) and from its answer (a lower bound). Meanwhile two pollers ask, back
// to back, /state (until the variable's value is the new one) and the switch
// panel's picture (until its bytes change). Between changes a random pause
// of 150 to 450 ms, so that the changes fall on every phase of the host's
// 18 updates a second.
//
// Settings: PANELHOST, VELKO_PANEL, VELKO_GAUGES, FG_HTTP_PORT, FG_PROPS_PORT
// (required);
// CHANGES (default 200); PROPERTY, VARIABLE (the switch: default the nav
// lights, /controls/lighting/nav-lights and nav_lights, which the flight
// does not feel).
import { createHash } from 'node:crypto';

import { env, sleep, startLivePreview } from '../tests/live/live-preview.mjs';

const fgUrl = `http://127.0.0.1:${env('FG_HTTP_PORT')}`;
const changes = Number(env('CHANGES', '200'));
const property = env('PROPERTY', 'controls/lighting/nav-lights');
const variable = env('VARIABLE', 'nav_lights');
const GAUGE = 'Velkoswitches';
const now = () => performance.now();


const server = await startLivePreview();
const stop = () => {
  try {
    process.kill(-server.child.pid, 'SIGTERM');
  } catch {
    // gone
  }
};
process.on('exit', stop);

const state = async () => (await fetch(`${server.url}/state`)).json();
const shown = (answer) => answer.live?.values.find((v) => v.name === variable);
async function until(ms, check) {
  const end = now() + ms;
  for (;;) {
    const value = await check().catch(() => undefined);
    if (value) {
      return value;
    }
    if (now() > end) {
      throw new Error('timed out');
    }
    await sleep(50);
  }
}
await until(30000, async () => (await state()).live?.signal === 'live');
const first = await state();
const place = first.gauges.findIndex((g) => g.name === GAUGE);
if (place < 0 || !shown(first)) {
  throw new Error(`no ${GAUGE} on the panel, or the source does not drive ${variable}`);
}
const frameUrl = `${server.url}/frame.png?gauge=${GAUGE}&place=${place}`;
const picture = async () => createHash('sha1').update(Buffer.from(await (await fetch(frameUrl)).arrayBuffer())).digest('hex');

const frameRate = async () => Number((await (await fetch(`${fgUrl}/json/sim/frame-rate`)).json()).value);
const ratesBefore = await frameRate();
const results = { state: { upper: [], lower: [] }, frame: { upper: [], lower: [] } };
let value = (await (await fetch(`${fgUrl}/json/${property}`)).json()).value === true;
let missed = 0;
for (let i = 0; i < changes; i += 1) {
  const word = value ? 'off' : 'on';
  const before = await picture();
  value = !value;
  let sent;
  let answered;
  let stateAt;
  let frameAt;
  const deadline = () => now() - sent > 2000;
  const statePoller = (async () => {
    for (;;) {
      const answer = await state();
      if (shown(answer)?.value === word) {
        stateAt = now();
        return;
      }
      if (sent !== undefined && deadline()) {
        return;
      }
    }
  })();
  const framePoller = (async () => {
    for (;;) {
      if ((await picture()) !== before) {
        frameAt = now();
        return;
      }
      if (sent !== undefined && deadline()) {
        return;
      }
    }
  })();
  sent = now();
  await fetch(`${fgUrl}/json/${property}`, { method: 'POST', body: JSON.stringify({ value }) });
  answered = now();
  await Promise.all([statePoller, framePoller]);
  for (const [name, at] of [['state', stateAt], ['frame', frameAt]]) {
    if (at === undefined) {
      missed += 1;
      continue;
    }
    results[name].upper.push(at - sent);
    results[name].lower.push(Math.max(0, at - answered));
  }
  await sleep(150 + Math.random() * 300);
}
const ratesAfter = await frameRate();
stop();

const percentile = (list, p) => {
  const sorted = [...list].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.ceil((p / 100) * sorted.length) - 1)];
};
const row = (name, bound, list) =>
  `| ${name} | ${bound} | ${list.length} | ${[50, 90, 99].map((p) => percentile(list, p).toFixed(1)).join(' | ')} | ${Math.max(...list).toFixed(1)} |`;
console.log(`${changes} changes of ${property} (${variable}); ${missed} not seen within 2 s; ` +
  `the simulator at ${ratesBefore} frames a second before, ${ratesAfter} after`);
console.log('| seen on | from the request\'s | changes | p50 ms | p90 ms | p99 ms | max ms |');
console.log('|---|---|---|---|---|---|---|');
for (const name of ['state', 'frame']) {
  const label = name === 'state' ? '`/state`' : '`/frame.png` (the switch panel)';
  console.log(row(label, 'start', results[name].upper));
  console.log(row(label, 'answer', results[name].lower));
}
