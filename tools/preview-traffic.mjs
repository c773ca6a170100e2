// What the live preview sends one page, and what it costs the server: starts
// `panelhost serve` on a free port with the shipped panel, switches BATT and
// ALT on, then for a while polls /state 18 times a second as the page does
// and fetches every gauge picture whose frame changed. With --moving it also
// sets every needle's variable to a new value each time (each swinging on a
// period of its own). The page's pictures are each gauge in its box at the
// size the box shows it; --own-size fetches each gauge at its own size
// instead (what the page fetched before). Prints one JSON line: picture
// bytes a second, pictures a second, and the server's processor time a
// second of the run.
//
//   node tools/preview-traffic.mjs [--moving] [--own-size] [--seconds N] [--panelhost PATH]
import { spawn } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { dirname, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const args = process.argv.slice(2);
const option = (name, fallback) => {
  const at = args.indexOf(name);
  return at >= 0 ? args[at + 1] : fallback;
};
const moving = args.includes('--moving');
const ownSize = args.includes('--own-size'); // each gauge at its own size, not its box's

const seconds = Number(option('--seconds', '10'));
const panelhost = option('--panelhost', resolve(root, 'build/native/bin/panelhost'));

// Tokens the page has controls for: each swings across its range.
const SWINGS = [
  [61, 100, 70, 23], [74, 5000, 4000, 200], [76, 29.92, 1.2, 31], [80, 0, 25, 7], [83, 180, 179, 80],
  [390, 1900, 1400, 43], [391, 3000, 2200, 47], [146, 400, 280, 37], [147, 7000, 6000, 41],
  [418, 14000, 12000, 53], [425, 3000, 2800, 59], [304, 50, 40, 29],
];
const TICK_MS = 1000 / 18;

const server = spawn(panelhost, ['serve', '--port', '0', '--panel', resolve(root, 'panel/panel.cfg')],
  { stdio: ['ignore', 'pipe', 'inherit'] });
const base = await new Promise((done, fail) => {
  let text = '';
  server.stdout.on('data', (chunk) => {
    text += chunk;
    const found = /http:\/\/[^/\s]+\//.exec(text);
    if (found) { done(found[0]); }
  });
  server.on('exit', (code) => fail(new Error(`panelhost serve exited with ${code}`)));
});

// The server's processor time so far, in seconds (user and system).
const cpu = () => {
  const fields = readFileSync(`/proc/${server.pid}/stat`, 'utf8').split(') ')[1].split(' ');
  return (Number(fields[11]) + Number(fields[12])) / 100;
};
const post = (path, body) => fetch(base + path.slice(1), {
  method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(body),
}).then((r) => r.json());

await post('/click', { x: 114, y: 779 }); // BATT, in panel pixels
await post('/click', { x: 159, y: 779 }); // ALT
const frames = new Map();
let bytes = 0;
let pictures = 0;
let cpuAtStart = 0;
const warmUp = 18;
const ticks = Math.round(seconds * 18);
for (let tick = 0; tick < warmUp + ticks; ++tick) {
  const started = performance.now();
  if (tick === warmUp) {
    bytes = 0;
    pictures = 0;
    cpuAtStart = cpu();
  }
  if (moving) {
    const t = tick / 18;
    await Promise.all(SWINGS.map(([token, middle, amplitude, period]) =>
      post('/set', { token, value: middle + amplitude * Math.sin(2 * Math.PI * t / period) })));
  }
  const state = await (await fetch(base + 'state')).json();
  await Promise.all(state.gauges.map(async (g, place) => {
    if (g.name === null || frames.get(place) === g.frame) { return; }
    frames.set(place, g.frame);
    const where = ownSize ? '' : `&place=${place}`;
    const body = await (await fetch(`${base}frame.png?gauge=${encodeURIComponent(g.name)}${where}&v=${g.frame}`)).arrayBuffer();
    bytes += body.byteLength;
    pictures += 1;
  }));
  await new Promise((done) => setTimeout(done, Math.max(0, TICK_MS - (performance.now() - started))));
}
const serverSeconds = cpu() - cpuAtStart;
server.kill();
console.log(JSON.stringify({
  moving,
  own_size: ownSize,
  seconds,
  picture_bytes_per_second: Math.round(bytes / seconds),
  pictures_per_second: Number((pictures / seconds).toFixed(1)),
  server_cpu_share: Number((serverSeconds / seconds).toFixed(3)),
}));
