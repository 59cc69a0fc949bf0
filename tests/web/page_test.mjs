// The browser build played in headless Chromium, as a player on a phone would: touches on
// the canvas, the game's state read from the page (the headless host's JSON dump), and the
// screen looked at in screenshots.
//   node page_test.mjs CASE --dist DIR [--leaderboard BIN] [--shots DIR]
// CASE is load, race, save or board. Exits 77 (skipped) with the reason when the page is not
// built or there is no Chromium.
import { existsSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { spawn } from 'node:child_process';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import http from 'node:http';

import { Browser, findChromium } from './browser.mjs';
import { serve } from './serve.mjs';
import { decodePng, share, distinctColors } from './png.mjs';

const SKIPPED = 77;
const argv = process.argv.slice(2);
const option = (name) => {
  const i = argv.indexOf(name);
  return i >= 0 ? argv[i + 1] : undefined;
};
const testCase = argv[0];
const dist = option('--dist');
const shots = option('--shots');

function skip(reason) {
  console.log(`SKIPPED: ${reason}`);
  process.exit(SKIPPED);
}
function check(condition, message) {
  if (!condition) throw new Error(message);
}
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

if (!dist || !existsSync(join(dist, 'index.html')) || !existsSync(join(dist, 'morvasso.wasm')))
  skip(`the web build is not built (no ${dist}/index.html and morvasso.wasm; run scripts/build-web.sh)`);
if (!findChromium()) skip('no Chromium (install the chromium package: scripts/install-deps.sh)');

// ---- the game through the page
const state = (page) => page.eval('morvassoState()');

async function geometry(page) {
  return page.eval(`(() => { const r = Module.canvas.getBoundingClientRect(); const s = morvassoFrameStats();
    return { left: r.left, top: r.top, width: r.width, height: r.height, gw: s.width, gh: s.height }; })()`);
}

// Game points (origin bottom-left) to page CSS pixels.
async function toPage(page, x, y) {
  const g = await geometry(page);
  return { x: g.left + (x * g.width) / g.gw, y: g.top + ((g.gh - y) * g.height) / g.gh };
}

async function tapAt(page, x, y, id = 1) {
  const p = { ...(await toPage(page, x, y)), id };
  await page.touch('touchStart', [p]);
  await sleep(80);
  await page.touch('touchEnd', []);
  await sleep(80);
}

async function findItem(page, frame, nth = 1) {
  const s = await state(page);
  const items = (s.menuItems || []).filter((m) => m.frame === frame);
  check(items.length >= nth, `no menu item ${frame} #${nth} on ${s.scene} (items: ${(s.menuItems || []).map((m) => m.frame).join(', ')})`);
  const m = items[nth - 1];
  return { x: m.x + m.w / 2, y: m.y + m.h / 2 };
}

async function tapItem(page, frame, nth = 1) {
  const at = await findItem(page, frame, nth);
  await tapAt(page, at.x, at.y);
}

async function waitScene(page, scene, ms = 30000) {
  await page.waitFor(`morvassoState().scene === ${JSON.stringify(scene)}`, ms, `the ${scene}`);
}

async function openGame(page, origin) {
  await page.goto(origin + '/');
  await page.waitFor('window.morvassoState && Module.calledRun && morvassoState().scene', 30000, 'the game to start');
}

// The first start asks for the player's name with an engine-drawn panel; its OK is taken
// with a touch where the panel draws it. The name it showed; false when none opens.
async function answerNameDialog(page, waitMs = 3000) {
  try {
    await page.waitFor('morvassoState().dialog && morvassoState().dialog.kind === "user"', waitMs, 'the name panel');
  } catch (e) {
    return false;
  }
  const dialog = (await state(page)).dialog;
  const ok = dialog.buttons.find((b) => b.text === 'OK');
  check(ok, 'the name panel has no OK button');
  await tapAt(page, ok.x + ok.w / 2, ok.y + ok.h / 2);
  await page.waitFor('morvassoState().dialog === null', 3000, 'the name panel to close on OK');
  return dialog.name;
}

async function toMainMenu(page) {
  await waitScene(page, 'MainMenuScene');
  await page.waitFor('morvassoState().menuItems.length > 0', 10000, 'the menu items');
}

async function startJuiceRace(page) {
  await tapItem(page, 'main_menu_btn_selection_normal.png', 1);
  await waitScene(page, 'GameScene');
  await page.waitFor('morvassoState().race', 10000, 'the race');
  await sleep(1600); // the car drops onto the hill
  const s = await state(page);
  // The first touch that ends starts the race.
  await tapAt(page, s.app.resolution ? 0.5 * (await geometry(page)).gw : 240, 0.5 * (await geometry(page)).gh);
}

// Holds the joystick with one finger; direction +1 forward, -1 reverse.
async function joystick(page, id, direction, first = true) {
  const g = await geometry(page);
  const x = 0.9 * g.gw, y = 0.5 * g.gh;
  const p0 = { ...(await toPage(page, x, y)), id };
  const p1 = { ...(await toPage(page, x, y + direction * 0.24 * g.gh)), id };
  if (first) {
    await page.touch('touchStart', [p0]);
    await sleep(50);
  }
  await page.touch('touchMove', [p1]);
  return p1;
}

// Keeps the joystick finger at a direction, moving a pixel now and then as a real finger
// does (in the air the stick turns the car instead, so one move may not be the last
// word), until the expression holds in the page.
async function holdJoystickUntil(page, id, direction, expression, timeoutMs, what) {
  const until = Date.now() + timeoutMs;
  let wiggle = 0;
  for (;;) {
    const p = await joystick(page, id, direction, false);
    await page.touch('touchMove', [{ ...p, y: p.y + (wiggle++ % 2) }]);
    if (await page.eval(expression)) return;
    if (Date.now() > until) throw new Error(`timed out waiting for ${what}`);
    await sleep(100);
  }
}

async function screenshot(page, name) {
  const png = await page.screenshot();
  if (shots) {
    mkdirSync(shots, { recursive: true });
    writeFileSync(join(shots, `${name}.png`), png);
  }
  return decodePng(png);
}

const sky = (r, g, b) => b > r + 20 && b > g - 10;
const grass = (r, g, b) => g > r + 15 && g > b + 15;

// The browser build names no physics build (its races are not the native verifier's), and
// says so once; anything else that reads like a failure is one.
const EXPECTED_LOG = /^PhysicsBuild :: .* missing or damaged; races of this game cannot be verified$/;

function pageProblems(page) {
  const bad = page.console.filter((c) => c.type === 'error' || c.type === 'assert');
  const failed = page.console.filter((c) => /cannot|can not|missing|failed|not found/i.test(c.text) && !EXPECTED_LOG.test(c.text));
  return [...page.exceptions.map((e) => `exception: ${e}`), ...bad.map((c) => `console ${c.type}: ${c.text}`),
    ...failed.map((c) => `log: ${c.text}`)];
}

// ---- the leaderboard service on loopback
// The service serves the page beside its API, from one address. The browser build's
// physics is not the native verifier's (its libm rounds differently), so it sends bare
// scores, which a development board takes.
async function startService(binary, dir, web) {
  const child = spawn(binary, ['--listen', '127.0.0.1:0', '--store', `sqlite:${join(dir, 'board.sqlite')}`, '--web', web,
    '--unverified-scores'],
    { stdio: ['ignore', 'pipe', 'pipe'] });
  const address = await new Promise((resolve, reject) => {
    let text = '';
    const timer = setTimeout(() => reject(new Error('the leaderboard service did not start: ' + text)), 15000);
    const read = (chunk) => {
      text += chunk;
      const m = /listening on (\S+:\d+)/.exec(text);
      if (m) {
        clearTimeout(timer);
        resolve(m[1]);
      }
    };
    child.stdout.on('data', read);
    child.stderr.on('data', read);
    child.on('exit', (code) => reject(new Error(`the leaderboard service exited (${code}): ${text}`)));
  });
  return { child, url: `http://${address}` };
}

function get(url) {
  return new Promise((resolve, reject) => {
    http.get(url, (res) => {
      const chunks = [];
      res.on('data', (c) => chunks.push(c));
      res.on('end', () => resolve({ status: res.statusCode, headers: res.headers, body: Buffer.concat(chunks) }));
    }).on('error', reject);
  });
}

async function getJson(url) {
  const answer = await get(url);
  try {
    return { status: answer.status, body: JSON.parse(answer.body.toString('utf8')) };
  } catch (e) {
    throw new Error(`${url}: not JSON: ${answer.body.toString('utf8').slice(0, 200)}`);
  }
}

// ---- the cases
const cases = {
  // The page loads without errors, shows the splash, then the main menu, and the menu
  // looks like one: sky above, the hill below, many colours.
  async load(page, origin) {
    await openGame(page, origin);
    const first = await state(page);
    check(first.scene === 'SplashScene', `the first screen is ${first.scene}, not the splash`);
    const splash = await screenshot(page, 'splash');
    check(distinctColors(splash) > 20, 'the splash screen is blank');
    await toMainMenu(page);
    await sleep(500);
    const menu = await screenshot(page, 'menu');
    const skyShare = share(menu, 0, 0.2, sky), grassShare = share(menu, 0.85, 1, grass);
    check(skyShare > 0.4, `the menu's top fifth is not sky (${(skyShare * 100).toFixed(0)}% blue)`);
    check(grassShare > 0.3, `the menu's bottom is not the hill (${(grassShare * 100).toFixed(0)}% green)`);
    const stats = await page.eval('morvassoFrameStats()');
    check(stats.frames > 300, `only ${stats.frames} frames ran`);
    const problems = pageProblems(page);
    check(problems.length === 0, `the page reported problems:\n  ${problems.join('\n  ')}`);
  },

  // A touch on the juice button starts a race, the joystick finger drives the car, and a
  // second finger taps pause while the first still holds the joystick.
  async race(page, origin) {
    await openGame(page, origin);
    await toMainMenu(page);
    await answerNameDialog(page);
    await startJuiceRace(page);
    const before = (await state(page)).race;
    await joystick(page, 1, +1);
    await sleep(2500);
    const driving = (await state(page)).race;
    check(driving.distance > before.distance + 200, `the car did not drive on (distance ${before.distance} -> ${driving.distance})`);
    check(driving.carX > before.carX + 200, `the car did not move right (x ${before.carX} -> ${driving.carX})`);
    const look = await screenshot(page, 'race');
    check(share(look, 0, 0.15, sky) > 0.3, 'the race has no sky at the top');
    check(distinctColors(look) > 50, 'the race screen is nearly blank');
    // Second finger on pause, first finger still down on the joystick.
    const pause = await toPage(page, ...Object.values(await findItem(page, 'hud_btn_pause_normal.png')));
    const stick = await joystick(page, 1, +1, false);
    await page.touch('touchStart', [stick, { ...pause, id: 2 }]);
    await sleep(80);
    await page.touch('touchEnd', [{ ...pause, id: 2 }]); // the second finger lifts, the first stays
    await sleep(300);
    const paused = await state(page);
    check(paused.race && paused.race.paused, 'the second finger on pause did not pause the race');
    await screenshot(page, 'paused');
    const problems = pageProblems(page);
    check(problems.length === 0, `the page reported problems:\n  ${problems.join('\n  ')}`);
  },

  // The saved game and the leaderboard identity are in IndexedDB and come back after a
  // reload.
  async save(page, origin) {
    await openGame(page, origin);
    await toMainMenu(page);
    const name = await answerNameDialog(page);
    check(name, 'the first start did not ask for a name');
    const fresh = await state(page);
    check(fresh.app.settingAudio === true, 'a fresh game starts with the music off');
    await tapItem(page, 'main_menu_btn_selection_normal.png', 5);
    await waitScene(page, 'SettingsScene');
    await sleep(500);
    // The music's off button is the lower one of the left pair, a fifth of the way across
    // and under a third of the way up. The settings are saved on the way back to the menu.
    const s = await state(page);
    const g = await geometry(page);
    const switches = (s.menuItems || []).filter((m) => /^settings_btn_(de)?selected\.png$/.test(m.frame));
    check(switches.length >= 4, `the settings screen shows ${switches.length} switches`);
    const distance = (m) => Math.hypot(m.x - 0.2 * g.gw, m.y - 0.29 * g.gh);
    const musicOff = switches.slice().sort((a, b) => distance(a) - distance(b))[0];
    await tapAt(page, musicOff.x + musicOff.w / 2, musicOff.y + musicOff.h / 2);
    await page.waitFor('morvassoState().app.settingAudio === false', 5000, 'the music to be switched off');
    const synced = (await page.eval('morvassoSaves()')).synced;
    await tapItem(page, 'settings_btn_back_normal.png');
    await page.waitFor(`morvassoSaves().synced > ${synced} && !morvassoSaves().busy`, 5000, 'the save to reach IndexedDB');
    await page.reload();
    await page.waitFor('window.morvassoState && Module.calledRun && morvassoState().scene', 30000, 'the game after the reload');
    const back = await state(page);
    check(back.app.settingAudio === false, 'the music switch came back on after a reload');
    // The name question is asked once per install: its answer came back from IndexedDB too.
    await toMainMenu(page);
    check(!(await answerNameDialog(page, 1500)), 'the name was asked for again after a reload');
    const problems = pageProblems(page);
    check(problems.length === 0, `the page reported problems:\n  ${problems.join('\n  ')}`);
  },

  // A race's new best reaches the leaderboard service that serves the page and lands on
  // its board.
  async board(page, origin, service) {
    const wasm = await get(`${origin}/morvasso.wasm`);
    check(wasm.status === 200 && /^application\/wasm/.test(wasm.headers['content-type'] || ''),
      `the service serves morvasso.wasm as ${wasm.headers['content-type']} (HTTP ${wasm.status})`);
    await openGame(page, origin);
    await toMainMenu(page);
    await answerNameDialog(page);
    await startJuiceRace(page);
    await joystick(page, 1, +1);
    await holdJoystickUntil(page, 1, +1, 'morvassoState().race.score > 200', 15000, 'a score');
    // Hard reverse: the battery runs down fast and the race ends.
    await holdJoystickUntil(page, 1, -1, 'morvassoState().app.maxscore > 0', 60000, 'the race to end with a best');
    const best = (await state(page)).app.maxscore;
    const until = Date.now() + 15000;
    let rows = [];
    while (Date.now() < until) {
      const answer = await getJson(`${service.url}/v1/scores?mode=0&rank=1&count=10`);
      rows = (answer.body && answer.body.scores) || [];
      if (rows.length) break;
      await sleep(200);
    }
    check(rows.length === 1, `the board holds ${rows.length} scores, not the race's one` +
      ` (the page's log: ${page.console.filter((c) => /HttpTransport|verif/i.test(c.text)).map((c) => c.text).join(' | ')})`);
    check(rows[0].result === best, `the board has ${rows[0].result}, the game's best is ${best}`);
  },
};

if (!cases[testCase]) {
  console.error(`unknown case '${testCase}' (one of ${Object.keys(cases).join(', ')})`);
  process.exit(2);
}

const work = mkdtempSync(join(tmpdir(), 'morvasso-web-test-'));
let service = null, site = null, browser = null, page = null, failed = false;
try {
  if (testCase === 'board') {
    const binary = option('--leaderboard');
    if (!binary || !existsSync(binary)) skip('the leaderboard service is not built');
    service = await startService(binary, work, dist);
  } else {
    site = await serve(dist);
  }
  browser = await Browser.launch({ width: 960, height: 540 });
  page = await browser.newPage();
  await page.send('Emulation.setDeviceMetricsOverride', { width: 960, height: 540, deviceScaleFactor: 1, mobile: false });
  await cases[testCase](page, service ? service.url : site.origin, service);
  console.log(`${testCase}: passed`);
} catch (e) {
  failed = true;
  console.error(`${testCase}: FAILED: ${e.message}`);
  if (page) {
    // What the player would have seen, for whoever reads the failure.
    try {
      const s = await state(page);
      console.error(`the game: scene ${s.scene}, race ${JSON.stringify(s.race)}, dialog ${JSON.stringify(s.dialog)}`);
      if (shots) await screenshot(page, `${testCase}-failure`);
    } catch (ignored) {}
  }
} finally {
  if (browser) await browser.close();
  if (site) site.server.close();
  if (service) service.child.kill('SIGTERM');
  rmSync(work, { recursive: true, force: true });
}
process.exit(failed ? 1 : 0);
