// The browser build played in headless Chromium, as a player on a phone would: touches on
// the canvas, the game's state read from the page (the headless host's JSON dump), and the
// screen looked at in screenshots.
//   node page_test.mjs CASE --dist DIR [--leaderboard BIN --verifier BIN --web-verifier DIR] [--shots DIR]
// CASE is load, race, phone, save or board. Exits 77 (skipped) with the reason when the page is not
// built or there is no Chromium.
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { spawn } from 'node:child_process';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import http from 'node:http';

import { Browser, findChromium } from './browser.mjs';
import { serve } from './serve.mjs';
import { decodePng, share, distinctColors } from './png.mjs';
import {
  answerNameDialog, check, findItem, geometry, holdJoystickUntil, joystick, openGame, sleep, startJuiceRace, state,
  tapAt, tapItem, toMainMenu, toPage, waitScene,
} from './game.mjs';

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

if (!dist || !existsSync(join(dist, 'index.html')) || !existsSync(join(dist, 'morvasso.wasm')))
  skip(`the web build is not built (no ${dist}/index.html and morvasso.wasm; run scripts/build-web.sh)`);
if (!findChromium()) skip('no Chromium (install the chromium package: scripts/install-deps.sh)');

// From the main menu: the settings, the music switch on or off, and back to the menu
// (which saves the game). With waitForMenu false it returns right after the tap on back.
async function setMusic(page, on, waitForMenu = true) {
  await tapItem(page, 'main_menu_btn_selection_normal.png', 5);
  await waitScene(page, 'SettingsScene');
  await sleep(500);
  // The music's pair is on the left, a fifth of the way across: on above (under half the
  // height), off below (under a third).
  const s = await state(page);
  const g = await geometry(page);
  const switches = (s.menuItems || []).filter((m) => /^settings_btn_(de)?selected\.png$/.test(m.frame));
  check(switches.length >= 4, `the settings screen shows ${switches.length} switches`);
  const target = { x: 0.2 * g.gw, y: (on ? 0.45 : 0.29) * g.gh };
  const distance = (m) => Math.hypot(m.x - target.x, m.y - target.y);
  const button = switches.slice().sort((a, b) => distance(a) - distance(b))[0];
  await tapAt(page, button.x + button.w / 2, button.y + button.h / 2);
  await page.waitFor(`morvassoState().app.settingAudio === ${on}`, 5000, `the music to be switched ${on ? 'on' : 'off'}`);
  await tapItem(page, 'settings_btn_back_normal.png');
  if (waitForMenu) await toMainMenu(page);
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
// The service serves the page beside its API, from one address, and verifies scores. The
// browser build's physics is not the native verifier's (its libm rounds differently): the
// page sends its races under its own physics build, and the service verifies them with the
// browser build's own verifier under node (asked for its build, from its own reference
// races, when the service starts).
async function startService(binary, dir, web, verifier, webVerifier) {
  const child = spawn(binary, ['--listen', '127.0.0.1:0', '--store', `sqlite:${join(dir, 'board.sqlite')}`, '--web', web,
    '--verifier', verifier, '--browser-verifier', `${process.execPath},${webVerifier}`, '--verify-workers', '1'],
    { stdio: ['ignore', 'pipe', 'pipe'] });
  let text = '';
  const address = await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error('the leaderboard service did not start: ' + text)), 90000);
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
  return { child, url: `http://${address}`, log: () => text };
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

  // A touch on the juice button starts a race, the joystick finger drives the car, a
  // second finger taps pause while the first still holds the joystick, and a hidden tab
  // pauses the race.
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
    // Back to the race, then the tab is hidden (the page sees visibilitychange with
    // document.hidden true): the race pauses and the sound stops until the tab is back.
    await page.touch('touchEnd', []); // the joystick finger lifts too
    await sleep(100);
    await tapItem(page, 'pause_btn_resume_normal.png');
    await page.waitFor('!morvassoState().race.paused', 5000, 'the race to resume');
    await page.eval(`(() => { Object.defineProperty(document, 'hidden', { configurable: true, get: () => true });
      document.dispatchEvent(new Event('visibilitychange')); })()`);
    await sleep(300);
    const hidden = await state(page);
    check(hidden.race.paused, 'a hidden tab did not pause the race');
    const frame = hidden.frame;
    await sleep(500);
    check((await state(page)).frame === frame, 'game frames ran while the tab was hidden');
    check((await page.eval('Module.morvassoAudio ? Module.morvassoAudio.ctx.state : "none"')) !== 'running',
      'the sound went on while the tab was hidden');
    await page.eval(`(() => { Object.defineProperty(document, 'hidden', { configurable: true, get: () => false });
      document.dispatchEvent(new Event('visibilitychange')); })()`);
    await page.waitFor(`morvassoState().frame > ${frame}`, 3000, 'frames to run again once the tab is back');
    const problems = pageProblems(page);
    check(problems.length === 0, `the page reported problems:\n  ${problems.join('\n  ')}`);
  },

  // The page fetches the art of the profile its window plays in and no other. A window
  // that reaches another profile before the game starts (loaded upright at 300x400, in the
  // 480x320 profile; turned into 1280x768) gets that profile's pack too, and the game
  // starts in it and draws its menu.
  async profiles(page, origin) {
    const metrics = (width, height) => page.send('Emulation.setDeviceMetricsOverride',
      { width, height, deviceScaleFactor: 1, mobile: true, screenOrientation: width > height
        ? { type: 'landscapePrimary', angle: 90 } : { type: 'portraitPrimary', angle: 0 } });
    const fetched = () => page.eval(`performance.getEntriesByType('resource').map((e) => e.name)
      .filter((n) => /morvasso-(art|shared)/.test(n)).map((n) => n.replace(/^.*\\//, ''))`);
    await metrics(300, 400);
    await page.goto(origin + '/');
    await page.waitFor('window.Module && Module.calledRun', 30000, 'the page to load');
    const upright = await fetched();
    check(JSON.stringify(upright.sort()) === JSON.stringify(['morvasso-art-480.data', 'morvasso-shared.data']),
      `a 300x400 window fetched ${upright.join(', ')}, not the shared pack and the 480 profile's art`);
    await metrics(1280, 768);
    await page.waitFor('morvassoState().scene', 20000, 'the game to start once turned sideways');
    check((await page.eval('Module.morvassoArt')) === 1280, 'the game started before the 1280 art was in');
    const sideways = await fetched();
    check(JSON.stringify(sideways) === JSON.stringify(['morvasso-shared.data', 'morvasso-art-480.data',
      'morvasso-art-1280.data']) || JSON.stringify(sideways.slice().sort()) === JSON.stringify(
      ['morvasso-art-1280.data', 'morvasso-art-480.data', 'morvasso-shared.data']),
      `turned sideways, the page had fetched ${sideways.join(', ')}`);
    await toMainMenu(page);
    await sleep(500);
    const menu = await screenshot(page, 'profiles-menu');
    check(share(menu, 0, 0.2, sky) > 0.4, 'the 1280 menu has no sky at the top');
    check(share(menu, 0.85, 1, grass) > 0.3, 'the 1280 menu has no hill at the bottom');
    const problems = pageProblems(page);
    check(problems.length === 0, `the page reported problems:\n  ${problems.join('\n  ')}`);
  },

  // A phone held upright sees the rotate hint and the game waits; turned sideways, the game
  // starts at the window's size in points, drawn at three pixels per point, the menu fills
  // the screen, and the name panel takes what the phone's keyboard types.
  async phone(page, origin) {
    const metrics = (width, height) => page.send('Emulation.setDeviceMetricsOverride',
      { width, height, deviceScaleFactor: 3, mobile: true, screenOrientation: width > height
        ? { type: 'landscapePrimary', angle: 90 } : { type: 'portraitPrimary', angle: 0 } });
    await metrics(390, 844);
    await page.goto(origin + '/');
    await page.waitFor('window.Module && Module.calledRun', 30000, 'the page to load');
    await sleep(1500);
    check(await page.eval(`document.body.classList.contains('portrait') &&
      getComputedStyle(document.getElementById('rotate')).display !== 'none'`), 'no rotate hint in portrait');
    check(!(await state(page)).scene, 'the game started in portrait');
    await metrics(844, 390);
    await page.waitFor('morvassoState().scene', 10000, 'the game to start once turned sideways');
    const g = await geometry(page);
    check(g.gw === 844 && g.gh === 390, `the game runs at ${g.gw}x${g.gh} points, not the window's 844x390`);
    const canvas = await page.eval('[Module.canvas.width, Module.canvas.height]');
    check(canvas[0] === 3 * 844 && canvas[1] === 3 * 390, `the canvas has ${canvas.join('x')} pixels, not 3 per point`);
    check(!(await page.eval(`getComputedStyle(document.getElementById('rotate')).display !== 'none'`)),
      'the rotate hint stayed in landscape');
    // 844x390 points play in the 800x480 profile, upright or sideways: the page fetched that
    // profile's art and no other.
    const packs = await page.eval(`performance.getEntriesByType('resource').map((e) => e.name)
      .filter((n) => /morvasso-(art|shared)/.test(n)).map((n) => n.replace(/^.*\\//, '')).sort()`);
    check(JSON.stringify(packs) === JSON.stringify(['morvasso-art-800.data', 'morvasso-shared.data']),
      `the page fetched ${packs.join(', ')}, not the shared pack and the 800 profile's art`);
    await toMainMenu(page);
    await sleep(500);
    const menu = await screenshot(page, 'phone-menu');
    // The name panel brings up the phone's keyboard: what it types lands in the panel.
    await page.waitFor('morvassoState().dialog && morvassoState().dialog.kind === "user"', 3000, 'the name panel');
    check(await page.eval(`document.activeElement && document.activeElement.id === 'typing'`),
      'the name panel did not focus a text field for the keyboard');
    const shown = (await state(page)).dialog.name;
    await page.send('Input.insertText', { text: 'Ana' });
    await page.waitFor(`morvassoState().dialog.name === ${JSON.stringify(shown + 'Ana')}`, 3000, 'the typed name in the panel');
    check(share(menu, 0, 0.2, sky) > 0.4, 'the phone menu has no sky at the top');
    check(share(menu, 0.85, 1, grass) > 0.3, 'the phone menu has no hill at the bottom');
    const problems = pageProblems(page);
    check(problems.length === 0, `the page reported problems:\n  ${problems.join('\n  ')}`);
  },

  // The saved game and the leaderboard identity are in IndexedDB and come back after a
  // reload, and a reload in the middle of a save keeps one whole record.
  async save(page, origin) {
    await openGame(page, origin);
    await toMainMenu(page);
    const name = await answerNameDialog(page);
    check(name, 'the first start did not ask for a name');
    const fresh = await state(page);
    check(fresh.app.settingAudio === true, 'a fresh game starts with the music off');
    const synced = (await page.eval('morvassoSaves()')).synced;
    await setMusic(page, false);
    await page.waitFor(`morvassoSaves().synced > ${synced} && !morvassoSaves().busy`, 5000, 'the save to reach IndexedDB');
    await page.reload();
    await page.waitFor('window.morvassoState && Module.calledRun && morvassoState().scene', 30000, 'the game after the reload');
    const back = await state(page);
    check(back.app.settingAudio === false, 'the music switch came back on after a reload');
    // The name question is asked once per install: its answer came back from IndexedDB too.
    await toMainMenu(page);
    check(!(await answerNameDialog(page, 1500)), 'the name was asked for again after a reload');
    // A reload while a save is on its way to IndexedDB finds the old record or the new one,
    // whole, and no half-written file beside it.
    const before = await page.eval('morvassoDataFile("tmpfile")');
    const lines = before.split('\n');
    check(lines.length === 12 && lines[9] === '0', `the saved game is not the twelve-line record with the music off: ${JSON.stringify(before)}`);
    lines[9] = '1';
    const after = lines.join('\n');
    await setMusic(page, true, false);
    await page.reload();
    await page.waitFor('window.morvassoState && Module.calledRun && morvassoState().scene', 30000, 'the game after the reload');
    const found = await page.eval('morvassoDataFile("tmpfile")');
    check(found === before || found === after, `a reload during a save left ${JSON.stringify(found)}`);
    const files = await page.eval('morvassoDataFiles()');
    check(!files.some((f) => f.endsWith('.tmp')), `a reload during a save left ${files.join(', ')}`);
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
    // The race is verified under node before it enters the board of the page's own build.
    const until = Date.now() + 60000;
    let rows = [];
    while (Date.now() < until) {
      const answer = await getJson(`${service.url}/v1/scores?mode=0&rank=1&count=10&build=${service.webBuild}`);
      rows = (answer.body && answer.body.scores) || [];
      if (rows.length) break;
      await sleep(250);
    }
    check(rows.length === 1, `the browser build's board holds ${rows.length} scores, not the race's one` +
      ` (the page's log: ${page.console.filter((c) => /HttpTransport|verif/i.test(c.text)).map((c) => c.text).join(' | ')};` +
      ` the service's: ${service.log().split('\n').slice(-5).join(' | ')})`);
    const native = await getJson(`${service.url}/v1/scores?mode=0&rank=1&count=10`);
    check(((native.body && native.body.scores) || []).length === 0, 'the browser\'s race is on the native build\'s board');
    check(rows[0].result === best, `the board has ${rows[0].result}, the game's best is ${best}`);
    // The page names the physics build its races ran on (its own, packed beside the art).
    const unnamed = page.console.filter((c) => /no physics build named|PhysicsBuild ::/.test(c.text));
    check(unnamed.length === 0, `the page names no physics build: ${unnamed.map((c) => c.text).join(' | ')}`);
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
    const verifier = option('--verifier');
    if (!verifier || !existsSync(verifier)) skip('the native verifier is not built');
    const webVerifier = option('--web-verifier');
    const webBuildFile = webVerifier && join(webVerifier, 'physics_build');
    if (!webBuildFile || !existsSync(webBuildFile))
      skip(`the browser build's verifier is not built (no ${webBuildFile}; scripts/build-web.sh)`);
    service = await startService(binary, work, dist, verifier, join(webVerifier, 'morvasso-verifier.js'));
    service.webBuild = readFileSync(webBuildFile, 'utf8').trim();
  } else {
    site = await serve(dist);
  }
  browser = await Browser.launch({ width: 960, height: 540 });
  page = await browser.newPage();
  if (testCase !== 'phone' && testCase !== 'profiles')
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
