// The preview beside a flight, for docs/live.md: `panelhost serve --live`
// on the simulator tools/live-screenshot.sh started, the page screenshot in
// the system's Chromium (playwright-core, as the browser tests install it)
// once it says live, the simulator's window grabbed from its display at the
// same moment (ffmpeg's x11grab), and the two set side by side.
//
// Settings (required): PANELHOST, VELKO_PANEL, VELKO_GAUGES, FG_PROPS_PORT,
// FG_DISPLAY, VELKO_OUT (the PNG written), VELKO_WORK (a folder for the
// pieces). CHROMIUM: the browser (default chromium on PATH).
import { execFileSync, spawn } from 'node:child_process';
import { createRequire } from 'node:module';
import { join } from 'node:path';

import { env, sleep, startLivePreview } from '../tests/live/live-preview.mjs';

const require = createRequire(new URL('../tests/browser/package.json', import.meta.url));
const { chromium } = require('playwright-core');

const work = env('VELKO_WORK');
const server = await startLivePreview('ignore');
const chromiumPath = process.env.CHROMIUM || execFileSync('sh', ['-c', 'command -v chromium'], { encoding: 'utf8' }).trim();
const browser = await chromium.launch({
  executablePath: chromiumPath,
  headless: true,
  chromiumSandbox: !(typeof process.getuid === 'function' && process.getuid() === 0),
  args: ['--headless', '--disable-gpu', '--no-first-run', '--disable-background-networking'],
});
try {
  const page = await browser.newPage({ viewport: { width: 1280, height: 960 } });
  await page.goto(`${server.url}/`);
  for (let i = 0; i < 300; i += 1) {
    const state = await page.evaluate(async () => (await fetch('/state')).json());
    if (state.live?.signal === 'live' && state.live.values.some((v) => v.data)) {
      break;
    }
    await sleep(100);
  }
  await sleep(1500); // the needles' own travel, and the page's pictures
  // The simulator's window (640 x 480 where it places it on the display),
  // less its menu bar, grabbed as the page is.
  const grab = spawn('ffmpeg', ['-loglevel', 'error', '-y', '-f', 'x11grab', '-video_size', '640x480',
    '-i', `${env('FG_DISPLAY')}+53,40`, '-frames:v', '1', '-vf', 'crop=640:450:0:30', join(work, 'simulator.png')],
  { stdio: 'inherit' });
  await page.screenshot({ path: join(work, 'preview.png') });
  await new Promise((resolve) => grab.on('exit', resolve));
  // Side by side, the simulator's window at the page's height, 1800 pixels
  // wide in all.
  execFileSync('ffmpeg', ['-loglevel', 'error', '-y', '-i', join(work, 'preview.png'), '-i', join(work, 'simulator.png'),
    '-filter_complex', '[1:v][0:v]scale2ref=w=oh*mdar:h=ih[sim][page];[page][sim]hstack,scale=1800:-1', '-frames:v', '1',
    env('VELKO_OUT')], { stdio: 'inherit' });
  console.log(`wrote ${env('VELKO_OUT')}`);
} finally {
  await browser.close();
  try {
    process.kill(-server.child.pid, 'SIGTERM');
  } catch {
    // gone
  }
}
