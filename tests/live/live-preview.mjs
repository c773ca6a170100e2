// What the scripts that drive `panelhost serve --live` on the real simulator
// share (tests/live/panel-checks.mjs, tools/live-latency.mjs,
// tools/live-screenshot.mjs): their settings from the environment, and the
// preview started on the simulator's property server.
import { spawn } from 'node:child_process';

// A setting from the environment; `fallback` when it is not set, else an error.
export const env = (name, fallback) => {
  const value = process.env[name] || fallback;
  if (value === undefined) {
    throw new Error(`${name} is not set`);
  }
  return value;
};

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// `panelhost serve --live` (PANELHOST, VELKO_PANEL, VELKO_GAUGES) on the
// simulator's property server (FG_PROPS_PORT), on a free port, in a process
// group of its own so that nothing it starts outlives the script; its
// stderr to `stderr` ('inherit' or 'ignore'). Resolves to { child, url }
// once it prints its address (the url without the last slash).
export function startLivePreview(stderr = 'inherit') {
  const args = ['serve', '--port', '0', '--panel', env('VELKO_PANEL'), '--gauges', env('VELKO_GAUGES'),
    '--live', `flightgear:127.0.0.1:${env('FG_PROPS_PORT')}`];
  return new Promise((resolve, reject) => {
    const child = spawn(env('PANELHOST'), args, { stdio: ['ignore', 'pipe', stderr], detached: true });
    let out = '';
    child.stdout.on('data', (chunk) => {
      out += chunk;
      const found = out.match(/http:\/\/127\.0\.0\.1:\d+\//);
      if (found) {
        resolve({ child, url: found[0].slice(0, -1) });
      }
    });
    child.on('exit', (code) => reject(new Error(`panelhost serve --live ended (status ${code}): ${out}`)));
    setTimeout(() => reject(new Error('panelhost serve --live printed no address')), 20000);
  });
}
