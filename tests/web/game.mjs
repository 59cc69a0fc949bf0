// Playing the game in the page as a player does: touches on the canvas in the game's
// points, and the game's state read through the page's morvassoState().
export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
export function check(condition, message) {
  if (!condition) throw new Error(message);
}

export const state = (page) => page.eval('morvassoState()');

export async function geometry(page) {
  return page.eval(`(() => { const r = Module.canvas.getBoundingClientRect(); const s = morvassoFrameStats();
    return { left: r.left, top: r.top, width: r.width, height: r.height, gw: s.width, gh: s.height }; })()`);
}

// Game points (origin bottom-left) to page CSS pixels.
export async function toPage(page, x, y) {
  const g = await geometry(page);
  return { x: g.left + (x * g.width) / g.gw, y: g.top + ((g.gh - y) * g.height) / g.gh };
}

export async function tapAt(page, x, y, id = 1) {
  const p = { ...(await toPage(page, x, y)), id };
  await page.touch('touchStart', [p]);
  await sleep(80);
  await page.touch('touchEnd', []);
  await sleep(80);
}

export async function findItem(page, frame, nth = 1) {
  const s = await state(page);
  const items = (s.menuItems || []).filter((m) => m.frame === frame);
  check(items.length >= nth, `no menu item ${frame} #${nth} on ${s.scene} (items: ${(s.menuItems || []).map((m) => m.frame).join(', ')})`);
  const m = items[nth - 1];
  return { x: m.x + m.w / 2, y: m.y + m.h / 2 };
}

export async function tapItem(page, frame, nth = 1) {
  const at = await findItem(page, frame, nth);
  await tapAt(page, at.x, at.y);
}

export async function waitScene(page, scene, ms = 30000) {
  await page.waitFor(`morvassoState().scene === ${JSON.stringify(scene)}`, ms, `the ${scene}`);
}

export async function openGame(page, origin) {
  await page.goto(origin + '/');
  await page.waitFor('window.morvassoState && Module.calledRun && morvassoState().scene', 30000, 'the game to start');
}

// The first start asks for the player's name with an engine-drawn panel; its OK is taken
// with a touch where the panel draws it. The name it showed; false when none opens.
export async function answerNameDialog(page, waitMs = 3000) {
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

export async function toMainMenu(page) {
  await waitScene(page, 'MainMenuScene');
  await page.waitFor('morvassoState().menuItems.length > 0', 10000, 'the menu items');
}

export async function startJuiceRace(page) {
  await tapItem(page, 'main_menu_btn_selection_normal.png', 1);
  await waitScene(page, 'GameScene');
  await page.waitFor('morvassoState().race', 10000, 'the race');
  await sleep(1600); // the car drops onto the hill
  // The first touch that ends starts the race.
  const g = await geometry(page);
  await tapAt(page, 0.5 * g.gw, 0.5 * g.gh);
}

// Holds the joystick with one finger; direction +1 forward, -1 reverse.
export async function joystick(page, id, direction, first = true) {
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
export async function holdJoystickUntil(page, id, direction, expression, timeoutMs, what) {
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

