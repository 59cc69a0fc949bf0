// The browser build's figures, measured in Debian's headless Chromium (WebGL on SwiftShader,
// so drawing costs more than on a phone's GPU): the download (raw, gzip and brotli), the
// time from navigation to the first game frame, and the main thread's time per game frame
// (simulation plus drawing) over a juice race driven with the touch joystick, as p50 and
// p99, for a desktop window and a phone held sideways at three device pixels per point.
//   node bench/web_page.mjs [build-web/dist] [race seconds]
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { gzipSync, brotliCompressSync, constants } from 'node:zlib';

import { Browser } from '../tests/web/browser.mjs';
import { serve } from '../tests/web/serve.mjs';
import { answerNameDialog, holdJoystickUntil, joystick, openGame, sleep, startJuiceRace, toMainMenu } from '../tests/web/game.mjs';

const dist = process.argv[2] || 'build-web/dist';
const raceSeconds = Number(process.argv[3] || 20);
const mb = (n) => (n / 1e6).toFixed(2);

// What a page downloads: the page, the code, the pack index, the shared pack and the art
// of the one profile its window plays in (morvasso-art-W.data), so a total per profile.
const packs = JSON.parse(readFileSync(join(dist, 'morvasso-packs.json'), 'utf8'));
const sizes = (f) => {
  const bytes = readFileSync(join(dist, f));
  return [bytes.length, gzipSync(bytes, { level: 9 }).length,
    brotliCompressSync(bytes, { params: { [constants.BROTLI_PARAM_QUALITY]: 11 } }).length];
};
const row = (name, [r, g, b], note = '') =>
  console.log(`${name.padEnd(22)} ${mb(r).padStart(7)}  ${mb(g).padStart(8)}  ${mb(b).padStart(9)}${note}`);
console.log('file                    raw MB   gzip MB  brotli MB');
const common = [0, 0, 0];
for (const f of ['index.html', 'morvasso.js', 'morvasso.wasm', 'morvasso-packs.json', packs.shared.file]) {
  const s = sizes(f);
  row(f, s);
  s.forEach((v, i) => { common[i] += v; });
}
row('(every profile)', common);
for (const width of Object.keys(packs.profiles).sort((a, b) => a - b)) {
  const s = sizes(packs.profiles[width].file);
  row(packs.profiles[width].file, s);
  row(`  page, ${width} profile`, s.map((v, i) => v + common[i]), '   (goal: under 4 MB compressed)');
}

const screens = [
  { name: 'desktop 960x540 @1x', width: 960, height: 540, scale: 1, mobile: false },
  { name: 'phone 844x390 @3x', width: 844, height: 390, scale: 3, mobile: true },
];
const { server, origin } = await serve(dist);
try {
  console.log('\nscreen                 art   first frame ms  frames  p50 ms  p99 ms  max ms');
  for (const s of screens) {
    const browser = await Browser.launch({ width: s.width, height: s.height });
    try {
      const page = await browser.newPage();
      await page.send('Emulation.setDeviceMetricsOverride',
        { width: s.width, height: s.height, deviceScaleFactor: s.scale, mobile: s.mobile });
      await openGame(page, origin);
      await page.waitFor('morvassoFrameStats().firstFrameMs > 0', 30000, 'the first frame');
      const first = (await page.eval('morvassoFrameStats()')).firstFrameMs;
      const art = await page.eval('Module.morvassoArt');
      await toMainMenu(page);
      await answerNameDialog(page);
      await startJuiceRace(page);
      await joystick(page, 1, +1);
      const until = Date.now() + raceSeconds * 1000;
      await holdJoystickUntil(page, 1, +1, `Date.now() > ${until} || morvassoState().scene !== 'GameScene'`,
        raceSeconds * 1000 + 10000, 'the race time');
      const stats = await page.eval('morvassoFrameStats()');
      console.log(`${s.name.padEnd(22)} ${String(art).padStart(4)}  ${first.toFixed(0).padStart(14)}  ${String(stats.kept).padStart(6)}  ` +
        `${stats.p50.toFixed(2).padStart(6)}  ${stats.p99.toFixed(2).padStart(6)}  ${stats.max.toFixed(1).padStart(6)}`);
      await sleep(100);
    } finally {
      await browser.close();
    }
  }
} finally {
  server.close();
}
